// UTF-8 <-> UTF-16 at the boundary of the wide Windows API, and the system's
// text for an error code. Included only by the platform layer's Windows files
// (*_win32*.cpp).
#pragma once

#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "common/base/ocaml_escape.hpp"
#include "common/base/result.hpp"

namespace platform::win32 {

// Invalid UTF-8 becomes U+FFFD, as MultiByteToWideChar does without
// MB_ERR_INVALID_CHARS.
inline std::wstring to_wide(std::string_view text) {
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

inline std::string to_utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n,
                      nullptr, nullptr);
  return text;
}

// A path for a system call. A NUL byte would silently cut the path short at
// the call, so it is refused here.
inline base::Result<std::wstring> wide_path(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos)
    return base::fail(base::ocaml_quoted(path) + ": invalid path");
  return to_wide(path);
}

// Text from an API that writes into a caller's buffer and returns the length
// written (NUL excluded), or the size needed (NUL included) when the buffer
// was too small, or 0 on failure (nullopt; the last error tells why). A
// failure with ERROR_MORE_DATA, which some systems give in place of the size
// needed, is tried again with twice the buffer, up to the longest path there
// is.
template <class Fill>
std::optional<std::wstring> sized_text(Fill fill) {
  constexpr std::size_t longest = 32768;
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD n = fill(buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) {
      if (GetLastError() != ERROR_MORE_DATA || buffer.size() >= longest) return std::nullopt;
      buffer.assign(std::min(2 * buffer.size(), longest), L'\0');
      continue;
    }
    if (n < buffer.size()) {
      buffer.resize(n);
      return buffer;
    }
    buffer.assign(n, L'\0');
  }
}

// The system's message for an error code, without its closing full stop and
// line break.
inline std::string system_message(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string message;
  if (n != 0 && buffer != nullptr) {
    std::wstring_view text(buffer, n);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                             text.back() == L'.'))
      text.remove_suffix(1);
    message = to_utf8(text);
  }
  if (buffer != nullptr) LocalFree(buffer);
  if (message.empty()) message = "system error " + std::to_string(code);
  return message;
}

// "<what>: <system message>" for the calling thread's last error.
inline base::Error last_error(std::string_view what) {
  const DWORD code = GetLastError();
  return base::Error{std::string(what) + ": " + system_message(code)};
}

}  // namespace platform::win32
