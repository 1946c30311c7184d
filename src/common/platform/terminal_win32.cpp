// A standard stream is a terminal when it is a console: GetConsoleMode works
// only on console handles (not on pipes, files or the NUL device).
#include "common/platform/terminal.hpp"

#include <windows.h>

namespace platform::terminal {

bool is_terminal(Stream stream) {
  DWORD which = STD_INPUT_HANDLE;
  if (stream == Stream::out) which = STD_OUTPUT_HANDLE;
  if (stream == Stream::err) which = STD_ERROR_HANDLE;
  HANDLE h = GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 0;
  return GetConsoleMode(h, &mode) != 0;
}

}  // namespace platform::terminal
