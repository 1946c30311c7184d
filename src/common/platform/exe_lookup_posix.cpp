/*
 * Supplies the POSIX half of the executable lookup, where a name is used exactly as given and the
 * file's permission decides. The shared PATH walk asks has_directory_part first, then calls either
 * find_with_directory once or find_executable_in_dir per entry; both end in is_executable_file.
 */
#include "common/platform/exe_lookup.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "common/base/path.hpp"

namespace platform {
namespace {

bool is_executable_file(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  struct stat st;
  // The regular-file test is needed because directories usually pass X_OK too.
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

namespace detail {

bool has_directory_part(std::string_view name) { return name.find('/') != std::string_view::npos; }

std::optional<std::string> find_with_directory(std::string_view name) {
  std::string exact(name);
  if (is_executable_file(exact)) return exact;
  return std::nullopt;
}

}  // namespace detail

}  // namespace platform
