// A standard stream is a terminal when it is a console: GetConsoleMode works
// only on console handles (not on pipes, files or the NUL device).
#include "platform/terminal.hpp"

#include <windows.h>

#include "platform/env.hpp"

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

bool term_allows_styling(std::optional<std::string_view> term) {
  return term && !term->empty() && *term != "dumb";
}

bool term_allows_styling() {
  auto term = env::get("TERM");
  if (!term) return false;
  return term_allows_styling(std::string_view(*term));
}

}  // namespace platform::terminal
