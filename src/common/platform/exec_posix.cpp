// Process replacement with execv and execvp.
#include "common/platform/exec.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fmt/format.h>

namespace platform::exec {
namespace {

// The names of the errors an exec can end with.
constexpr std::pair<int, const char*> error_names[] = {
    {E2BIG, "E2BIG"},
    {EACCES, "EACCES"},
    {EAGAIN, "EAGAIN"},
    {EFAULT, "EFAULT"},
    {EINVAL, "EINVAL"},
    {EIO, "EIO"},
    {EISDIR, "EISDIR"},
    {ELOOP, "ELOOP"},
    {EMFILE, "EMFILE"},
    {ENFILE, "ENFILE"},
    {ENAMETOOLONG, "ENAMETOOLONG"},
    {ENOENT, "ENOENT"},
    {ENOEXEC, "ENOEXEC"},
    {ENOMEM, "ENOMEM"},
    {ENOTDIR, "ENOTDIR"},
    {EPERM, "EPERM"},
};

Exec_error error_of(int err, const std::string& program) {
  std::string name;
  for (const auto& [code, text] : error_names)
    if (code == err) name = text;
  return Exec_error{err, name, fmt::format("{}: {}", program, std::strerror(err))};
}

}  // namespace

std::expected<int, Exec_error> exec(const std::vector<std::string>& argv, Lookup lookup) {
  if (argv.empty() || argv[0].empty()) return std::unexpected(error_of(ENOENT, ""));
  // A NUL byte would cut an argument short without a word.
  for (const auto& a : argv)
    if (a.find('\0') != std::string::npos) return std::unexpected(error_of(EINVAL, argv[0]));
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The new image does not know our buffers.
  std::fflush(stdout);
  std::fflush(stderr);
  if (lookup == Lookup::search_path)
    ::execvp(args[0], args.data());
  else
    ::execv(args[0], args.data());
  return std::unexpected(error_of(errno, argv[0]));
}

}  // namespace platform::exec
