// Requests to end the process (SIGTERM, SIGHUP, SIGINT) that a program
// answers itself, so that it can end its child and remove what it made
// before it exits, instead of dying on the spot.
#pragma once

#include <optional>

namespace platform::termination {

// The requests that `defer` takes over: all three, or all but the
// terminal's interrupt, which the terminal delivers to the child as well and
// which process::run's ignore_interrupts then governs.
enum class Requests { all, all_but_interrupt };

// From now on a request to end is recorded instead of ending the process,
// and passed on to the child that process::run is waiting for, which then
// ends as it would have. The program asks `requested` at its own points and
// ends itself there. On Windows no such signal reaches a console program:
// nothing changes.
void defer(Requests requests = Requests::all);
// The signal of the first request since `defer`, if one came.
std::optional<int> requested();

namespace detail {
// process::run names the child it waits for, and 0 once it has ended.
void set_running_child(int pid);
}  // namespace detail

}  // namespace platform::termination
