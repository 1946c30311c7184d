// Streamed copies through the wide Windows API.
#include "common/platform/file_copy.hpp"

#include <windows.h>

#include <vector>

#include "common/base/path.hpp"
#include "common/platform/temp.hpp"
#include "common/platform/win32_text.hpp"

namespace platform::file_copy {
namespace {

constexpr auto style = base::PathStyle::windows;

base::Result<void> pump(HANDLE in, HANDLE out, std::string_view src, std::string_view tmp,
                        std::size_t buffer_size) {
  // ReadFile takes a 32-bit size, so the value is clamped before the cast: 4 GiB would otherwise
  // become 0. The limit is 1 GiB, and 0 becomes 1 because a read of no bytes looks like the end of
  // the file.
  const DWORD size = static_cast<DWORD>(
      buffer_size == 0 ? 1 : (buffer_size > (1u << 30) ? (1u << 30) : buffer_size));
  std::vector<char> buffer(size);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(in, buffer.data(), size, &got, nullptr))
      return std::unexpected(win32::last_error(std::string("cannot read ") + std::string(src)));
    // A successful read of 0 bytes marks the end of the file.
    if (got == 0) return {};
    const char* data = buffer.data();
    // got counts down what is still to be written of this chunk, in case WriteFile takes only a
    // part.
    while (got > 0) {
      DWORD written = 0;
      if (!WriteFile(out, data, got, &written, nullptr))
        return std::unexpected(win32::last_error(std::string("cannot write ") + std::string(tmp)));
      data += written;
      got -= written;
    }
  }
}

}  // namespace

base::Result<void> copy_streamed(std::string_view src, std::string_view dst, unsigned,
                                 std::size_t buffer_size) {
  const std::wstring from = VELQ_TRY(win32::wide_path(src));
  const std::wstring to = VELQ_TRY(win32::wide_path(dst));
  if (base::path::basename(dst, style).empty())
    return base::failf("cannot write {}: not a file path", dst);
  const std::string dir = base::path::parent(dst, style);

  // Others may read the source meanwhile, but opening it for writing or deleting fails until the
  // handle is closed.
  HANDLE in = CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
  if (in == INVALID_HANDLE_VALUE)
    return std::unexpected(win32::last_error(std::string("cannot read ") + std::string(src)));
  std::string tmp;
  std::wstring wide_tmp;
  HANDLE out = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && out == INVALID_HANDLE_VALUE; ++attempt) {
    tmp = base::path::join(dir, temp::fill_pattern("cpy-%s.tmp"), style);
    wide_tmp = win32::to_wide(tmp);
    // CREATE_NEW fails when the name exists, which leads to another try with a new name; any other
    // error ends the loop at once.
    out = CreateFileW(wide_tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (out == INVALID_HANDLE_VALUE) {
    // Built before CloseHandle, which could replace the thread's last error.
    const base::Error failure = win32::last_error("cannot create temporary file " + tmp);
    CloseHandle(in);
    return std::unexpected(failure);
  }
  base::Result<void> copied = pump(in, out, src, tmp, buffer_size);
  CloseHandle(in);
  // Both handles must be closed before the move: out was opened without sharing, so renaming it
  // while open would fail. CloseHandle comes first in the condition so that it runs after a failed
  // pump too.
  if (!CloseHandle(out) && copied)
    copied = std::unexpected(win32::last_error("cannot write " + tmp));
  // Without the flag an existing target would make the move fail.
  if (copied && !MoveFileExW(wide_tmp.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
    copied = std::unexpected(win32::last_error("cannot rename " + tmp + " to " + std::string(dst)));
  if (!copied) DeleteFileW(wide_tmp.c_str());
  return copied;
}

}  // namespace platform::file_copy
