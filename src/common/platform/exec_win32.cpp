// The program runs as a child and this process waits for it: Windows has no
// process replacement. The look-up never tries the current directory, which
// the C runtime's execvp would try first.
#include "common/platform/exec.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "common/base/path.hpp"
#include "common/platform/exe_lookup.hpp"
#include "common/platform/files.hpp"
#include "common/platform/process.hpp"

namespace platform::exec {
namespace {

Exec_error error_of(int err, const char* name, const std::string& program) {
  return Exec_error{err, name, fmt::format("{}: {}", program, std::strerror(err))};
}

// A drive or a separator in it: "C:prog" and "dir\prog" are not searched for.
bool has_directory_part(const std::string& program) {
  return base::path::basename(program, base::PathStyle::windows) != program;
}

}  // namespace

std::expected<int, Exec_error> exec(const std::vector<std::string>& argv, Lookup lookup) {
  if (argv.empty() || argv[0].empty()) return std::unexpected(error_of(ENOENT, "ENOENT", ""));
  const std::string& program = argv[0];
  std::vector<std::string> child = argv;
  if (lookup == Lookup::search_path && !has_directory_part(program)) {
    if (!find_executable(program)) return std::unexpected(error_of(ENOENT, "ENOENT", program));
  } else {
    // Without a directory part the spawn would search PATH.
    if (!has_directory_part(program)) child[0] = ".\\" + program;
    auto directory = files::is_directory(child[0]);
    if (directory && *directory) return std::unexpected(error_of(EACCES, "EACCES", program));
    if (!find_executable(child[0])) return std::unexpected(error_of(ENOENT, "ENOENT", program));
  }

  process::Options options;
  options.ignore_interrupts = true;
  const process::Run run = process::run(child, options);
  if (const auto* failed = std::get_if<process::Could_not_start>(&run.outcome))
    // The file exists and is no directory: what is left is a file the
    // system cannot run, which the C runtime reports as ENOEXEC.
    return std::unexpected(Exec_error{ENOEXEC, "ENOEXEC", failed->reason});
  return *process::exit_code_of(run.outcome);
}

}  // namespace platform::exec
