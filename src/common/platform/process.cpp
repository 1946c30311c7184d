// How a child's end reads as an exit code, the same on every host.
#include "common/platform/process.hpp"

namespace platform::process {

std::optional<int> exit_code_of(const Outcome& outcome) {
  if (const auto* e = std::get_if<Exited>(&outcome)) return e->code;
  if (const auto* s = std::get_if<Signalled>(&outcome)) return 128 + s->signal;
  return std::nullopt;
}

}  // namespace platform::process
