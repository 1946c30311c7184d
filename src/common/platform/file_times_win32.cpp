// File times through the wide Windows API.
#include "common/platform/file_times.hpp"

#include <windows.h>

#include "common/platform/win32_text.hpp"

namespace platform::file_times {

base::Result<void> set_to_now(std::string_view path) {
  const std::wstring wide = VELQ_TRY(win32::wide_path(path));
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a directory as well, and
  // OPEN_EXISTING makes a missing path an error instead of creating a file.
  HANDLE h = CreateFileW(wide.c_str(), FILE_WRITE_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return std::unexpected(
        win32::last_error(std::string("cannot set the times of ") + std::string(path)));
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  // The null argument leaves the creation time as it is.
  const BOOL ok = SetFileTime(h, nullptr, &now, &now);
  // Taken before CloseHandle, which may replace the thread's last error.
  const base::Error failure =
      ok ? base::Error{}
         : win32::last_error(std::string("cannot set the times of ") + std::string(path));
  CloseHandle(h);
  if (!ok) return std::unexpected(failure);
  return {};
}

}  // namespace platform::file_times
