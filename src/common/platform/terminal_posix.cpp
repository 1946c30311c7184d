/*
 * Each stream maps to its fixed descriptor number, so a redirected stream is judged by its new
 * target.
 */
#include "common/platform/terminal.hpp"

#include <unistd.h>

namespace platform::terminal {

bool is_terminal(Stream stream) {
  int fd = stream == Stream::in    ? STDIN_FILENO
           : stream == Stream::out ? STDOUT_FILENO
                                   : STDERR_FILENO;
  return isatty(fd) == 1;
}

}  // namespace platform::terminal
