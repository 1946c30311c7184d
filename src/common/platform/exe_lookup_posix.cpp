#include "common/platform/exe_lookup.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "common/base/path.hpp"
#include "common/base/path_list.hpp"
#include "common/platform/env.hpp"

namespace platform {
namespace {

bool is_executable_file(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string exe_name(std::string_view name) { return std::string(name); }

std::optional<std::string> find_executable_in_dir(std::string_view dir, std::string_view name) {
  if (dir.empty() || name.empty()) return std::nullopt;
  std::string candidate = base::path::join(dir, exe_name(name));
  if (is_executable_file(candidate)) return candidate;
  return std::nullopt;
}

std::optional<std::string> find_executable(std::string_view name,
                                           std::optional<std::string_view> path_value) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos) {
    std::string exact(name);
    if (is_executable_file(exact)) return exact;
    return std::nullopt;
  }
  std::optional<std::string> from_env;
  if (!path_value) {
    from_env = env::get("PATH");
    if (!from_env) return std::nullopt;
    path_value = *from_env;
  }
  // An empty entry would mean the current directory; it is skipped so that
  // a stray separator in PATH does not run programs from wherever we are.
  for (const auto& dir : base::split_path_list(*path_value))
    if (!dir.empty())
      if (auto found = find_executable_in_dir(dir, name)) return found;
  return std::nullopt;
}

}  // namespace platform
