// Executable lookup on Windows: ".exe" names, ';'-separated PATH, and any
// existing regular file counts as executable.
#include "common/platform/exe_lookup.hpp"

#include <windows.h>

#include "common/base/path.hpp"
#include "common/base/path_list.hpp"
#include "common/base/strings.hpp"
#include "common/platform/env.hpp"
#include "common/platform/win32_text.hpp"

namespace platform {
namespace {

bool is_regular_file(const std::string& path) {
  auto wide = win32::wide_path(path);
  if (!wide) return false;
  const DWORD attributes = GetFileAttributesW(wide->c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool has_directory_part(std::string_view name) {
  if (name.size() >= 2 && name[1] == ':') return true;
  for (char c : name)
    if (base::path::is_sep(c, base::PathStyle::windows)) return true;
  return false;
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

std::optional<std::string> find_executable(std::string_view name,
                                           std::optional<std::string_view> path_value) {
  if (name.empty()) return std::nullopt;
  if (has_directory_part(name)) {
    // As CreateProcess does: the name with ".exe" added first, then as given.
    std::string with_exe = exe_name(name);
    if (is_regular_file(with_exe)) return with_exe;
    if (is_regular_file(std::string(name))) return std::string(name);
    return std::nullopt;
  }
  std::optional<std::string> own_path;
  if (!path_value) {
    own_path = env::get("PATH");
    if (!own_path) return std::nullopt;
    path_value = *own_path;
  }
  for (const std::string& dir : base::split_path_list(*path_value, base::PathStyle::windows)) {
    if (dir.empty()) continue;
    if (auto found = find_executable_in_dir(dir, name)) return found;
  }
  return std::nullopt;
}

}  // namespace platform
