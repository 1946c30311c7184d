#include "platform/terminal.hpp"

#include <unistd.h>

#include "platform/env.hpp"

namespace platform::terminal {

bool is_terminal(Stream stream) {
  int fd = stream == Stream::in    ? STDIN_FILENO
           : stream == Stream::out ? STDOUT_FILENO
                                   : STDERR_FILENO;
  return isatty(fd) == 1;
}

bool term_allows_styling(std::optional<std::string_view> term) {
  return term.has_value() && !term->empty() && *term != "dumb";
}

bool term_allows_styling() {
  auto term = env::get("TERM");
  if (!term) return false;
  return term_allows_styling(std::string_view(*term));
}

}  // namespace platform::terminal
