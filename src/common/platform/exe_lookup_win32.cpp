// Executable lookup on Windows: ".exe" names, ';'-separated PATH, and any
// existing regular file counts as executable.
#include "common/platform/exe_lookup.hpp"

#include <windows.h>

#include "common/base/path.hpp"
#include "common/base/strings.hpp"
#include "common/platform/win32_text.hpp"

namespace platform {
namespace {

bool is_regular_file(const std::string& path) {
  auto wide = win32::wide_path(path);
  if (!wide) return false;
  const DWORD attributes = GetFileAttributesW(wide->c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

std::string exe_name(std::string_view name) {
  const std::string lower = base::ascii_lowercase(name);
  if (lower.size() >= 4 && lower.ends_with(".exe")) return std::string(name);
  return std::string(name) + ".exe";
}

std::optional<std::string> find_executable_in_dir(std::string_view dir, std::string_view name) {
  std::string candidate = base::path::join(dir, exe_name(name), base::PathStyle::windows);
  if (is_regular_file(candidate)) return candidate;
  return std::nullopt;
}

namespace detail {

bool has_directory_part(std::string_view name) {
  if (name.size() >= 2 && name[1] == ':') return true;
  for (char c : name)
    if (base::path::is_sep(c, base::PathStyle::windows)) return true;
  return false;
}

// As CreateProcess does: the name with ".exe" added first, then as given.
std::optional<std::string> find_with_directory(std::string_view name) {
  std::string with_exe = exe_name(name);
  if (is_regular_file(with_exe)) return with_exe;
  if (is_regular_file(std::string(name))) return std::string(name);
  return std::nullopt;
}

}  // namespace detail

}  // namespace platform
