#include "common/platform/termination.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

namespace platform::termination {
namespace {

// Read and written by the handler: lock-free atomics and sig_atomic_t only.
volatile std::sig_atomic_t pending = 0;
std::atomic<pid_t> owner{0};
std::atomic<pid_t> running_child{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);

void on_request(int sig) {
  if (::getpid() != owner.load()) {
    // A child between vfork and exec shares our handler: it ends as the
    // signal asks, as it would once it had started its program.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    return;
  }
  if (pending == 0) pending = sig;
  if (const pid_t child = running_child.load(); child > 0) ::kill(child, sig);
}

}  // namespace

void defer(Requests requests) {
  owner.store(::getpid());
  struct sigaction act {};
  act.sa_handler = on_request;
  ::sigemptyset(&act.sa_mask);
  act.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    if (sig == SIGINT && requests == Requests::all_but_interrupt) continue;
    struct sigaction old {};
    // A signal the program was started with ignored stays ignored.
    if (::sigaction(sig, nullptr, &old) == 0 && (old.sa_flags & SA_SIGINFO) == 0 &&
        old.sa_handler == SIG_IGN)
      continue;
    ::sigaction(sig, &act, nullptr);
  }
}

std::optional<int> requested() {
  if (pending == 0) return std::nullopt;
  return static_cast<int>(pending);
}

namespace detail {

void set_running_child(int pid) {
  running_child.store(pid);
  // A request that came while the child was being started reaches it too.
  if (pid > 0 && pending != 0) ::kill(pid, pending);
}

}  // namespace detail

}  // namespace platform::termination
