// The process environment through the wide Windows API. The C runtime keeps
// a copy of its own that these calls do not update; nothing in the project
// reads that copy.
#include "common/platform/env.hpp"

#include <windows.h>

#include "common/platform/win32_text.hpp"

namespace platform::env {
namespace {

// Windows takes anything up to the first '=' as the name, and a NUL cuts the
// text short; either would change a different variable than asked.
base::Result<std::wstring> checked_name(std::string_view name) {
  if (name.empty()) return base::fail("environment variable name is empty");
  if (name.find('=') != std::string_view::npos || name.find('\0') != std::string_view::npos)
    return base::failf("environment variable name {:?} holds '=' or a NUL byte", name);
  return win32::to_wide(name);
}

}  // namespace

std::optional<std::string> get(std::string_view name) {
  auto wide_name = checked_name(name);
  if (!wide_name) return std::nullopt;
  auto value = win32::sized_text([&](wchar_t* buffer, DWORD size) {
    SetLastError(ERROR_SUCCESS);
    return GetEnvironmentVariableW(wide_name->c_str(), buffer, size);
  });
  if (value) return win32::to_utf8(*value);
  // 0 is also the length of an empty value, which leaves no error.
  if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
  return std::string();
}

base::Result<void> set(std::string_view name, std::string_view value) {
  auto wide_name = VELQ_TRY(checked_name(name));
  if (value.find('\0') != std::string_view::npos)
    return base::failf("environment variable {}: the value holds a NUL byte", name);
  if (!SetEnvironmentVariableW(wide_name.c_str(), win32::to_wide(value).c_str()))
    return std::unexpected(
        win32::last_error(fmt::format("environment variable {}: cannot set", name)));
  return {};
}

base::Result<void> unset(std::string_view name) {
  auto wide_name = VELQ_TRY(checked_name(name));
  if (!SetEnvironmentVariableW(wide_name.c_str(), nullptr) &&
      GetLastError() != ERROR_ENVVAR_NOT_FOUND)
    return std::unexpected(
        win32::last_error(fmt::format("environment variable {}: cannot unset", name)));
  return {};
}

base::EnvMap snapshot() {
  base::EnvMap map(base::PathStyle::windows);
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return map;
  for (const wchar_t* p = block; *p != L'\0';) {
    std::wstring_view entry(p);
    p += entry.size() + 1;
    // "=C:=C:\dir" entries are the per-drive current directories, not
    // variables; the C runtime hides them too.
    if (entry.front() == L'=') continue;
    const auto eq = entry.find(L'=');
    if (eq == std::wstring_view::npos) continue;
    map.set(win32::to_utf8(entry.substr(0, eq)), win32::to_utf8(entry.substr(eq + 1)));
  }
  FreeEnvironmentStringsW(block);
  return map;
}

}  // namespace platform::env
