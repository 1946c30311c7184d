// The 8.3 short form of a path. Volumes without short names give the long
// form back, which is still a usable path.
#include "common/platform/short_path.hpp"

#include <windows.h>

#include "common/platform/win32_text.hpp"

namespace platform {

base::Result<std::string> short_path(std::string_view path) {
  auto wide = VELQ_TRY(win32::wide_path(path));
  auto short_form = win32::sized_text(
      [&](wchar_t* buffer, DWORD size) { return GetShortPathNameW(wide.c_str(), buffer, size); });
  if (!short_form) return std::unexpected(win32::last_error(path));
  return win32::to_utf8(*short_form);
}

}  // namespace platform
