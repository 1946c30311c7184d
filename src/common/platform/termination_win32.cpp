// No signal asks a Windows console program to end in a way it could defer:
// requests are never recorded.
#include "common/platform/termination.hpp"

namespace platform::termination {

void defer(Requests) {}

std::optional<int> requested() { return std::nullopt; }

namespace detail {

void set_running_child(int) {}

}  // namespace detail

}  // namespace platform::termination
