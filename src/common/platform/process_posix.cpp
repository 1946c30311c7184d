// Child processes through fork and execve. Everything the child needs is
// prepared before the fork, so that between fork and exec it only calls
// async-signal-safe functions; a close-on-exec pipe tells the parent why a
// child could not start.
#include "common/platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "common/base/path.hpp"
#include "common/base/path_list.hpp"
#include "common/platform/env.hpp"
#include "common/platform/termination.hpp"

namespace platform::process {
namespace {

// execvp's search list when PATH is unset.
constexpr const char* default_path = "/bin:/usr/bin";

class Fd {
 public:
  Fd() = default;
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// A close-on-exec pipe whose ends are above the standard descriptors, so
// that moving them onto 0, 1 and 2 in the child never overwrites another.
bool make_pipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  for (int& fd : fds) {
    if (fd > STDERR_FILENO) continue;
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    fd = moved;
  }
  if (fds[0] < 0 || fds[1] < 0) {
    if (fds[0] >= 0) ::close(fds[0]);
    if (fds[1] >= 0) ::close(fds[1]);
    errno = EMFILE;
    return false;
  }
  read_end.reset(fds[0]);
  write_end.reset(fds[1]);
  return true;
}

bool has_nul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

// What the child reports through the status pipe.
enum Stage : int { stage_chdir = 1, stage_exec = 2 };
struct Child_failure {
  int stage;
  int err;
};

// Strings kept alive for the char* arrays handed to execve.
struct Exec_plan {
  std::vector<std::string> env_strings;
  std::vector<char*> argv;
  std::vector<char*> envp;
  std::vector<std::string> candidates;
  // Signals the parent ignores only while the child runs: the child gets
  // their default action back.
  std::vector<int> default_signals;
};

std::optional<std::string> plan_exec(const std::vector<std::string>& argv, const Options& options,
                                     Exec_plan& plan) {
  const std::string& prog = argv[0];
  if (prog.empty()) return std::string("empty program name: there is no program to run");
  if (has_nul(prog)) return std::string("the program name holds a NUL byte");
  for (const auto& a : argv)
    if (has_nul(a)) return fmt::format("{}: an argument holds a NUL byte", prog);
  if (options.cwd && (options.cwd->empty() || has_nul(*options.cwd)))
    return fmt::format("{}: invalid working directory {:?}", prog, *options.cwd);

  base::EnvMap env = options.env ? *options.env : env::snapshot();
  for (const auto& [name, value] : env.entries()) {
    if (name.empty() || name.find('=') != std::string::npos || has_nul(name) || has_nul(value))
      return fmt::format("{}: invalid environment variable {:?}", prog, name);
    plan.env_strings.push_back(name + "=" + value);
  }

  if (prog.find('/') != std::string::npos) {
    plan.candidates.push_back(prog);
  } else {
    // The child's own PATH decides where the program is found.
    std::string path = env.get("PATH").value_or(default_path);
    for (const auto& dir : base::split_path_list(path, base::PathStyle::posix))
      if (!dir.empty())
        plan.candidates.push_back(base::path::join(dir, prog, base::PathStyle::posix));
    if (plan.candidates.empty()) return fmt::format("{}: {}", prog, std::strerror(ENOENT));
  }

  for (const auto& a : argv) plan.argv.push_back(const_cast<char*>(a.c_str()));
  plan.argv.push_back(nullptr);
  for (auto& e : plan.env_strings) plan.envp.push_back(e.data());
  plan.envp.push_back(nullptr);
  return std::nullopt;
}

[[noreturn]] void child_fail(int status_fd, int stage, int err) {
  Child_failure f{stage, err};
  ssize_t ignored = ::write(status_fd, &f, sizeof f);
  (void)ignored;
  ::_exit(127);
}

[[noreturn]] void child_main(const Exec_plan& plan, const Options& options, int stdin_fd,
                             int stdout_fd, int stderr_fd, int status_fd) {
  for (int sig : plan.default_signals) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
  }
  if (stdin_fd >= 0 && ::dup2(stdin_fd, STDIN_FILENO) < 0) child_fail(status_fd, stage_exec, errno);
  if (stdout_fd >= 0 && ::dup2(stdout_fd, STDOUT_FILENO) < 0)
    child_fail(status_fd, stage_exec, errno);
  if (stderr_fd >= 0 && ::dup2(stderr_fd, STDERR_FILENO) < 0)
    child_fail(status_fd, stage_exec, errno);
  if (options.cwd && ::chdir(options.cwd->c_str()) != 0) child_fail(status_fd, stage_chdir, errno);

  // As execvp: a directory where the file is missing or not accessible does
  // not end the search; permission denied is reported when nothing ran.
  int err = ENOENT;
  bool denied = false;
  for (const auto& candidate : plan.candidates) {
    ::execve(candidate.c_str(), plan.argv.data(), plan.envp.data());
    err = errno;
    if (err == EACCES) {
      denied = true;
    } else if (err != ENOENT && err != ENOTDIR && err != ESTALE && err != ENODEV &&
               err != ETIMEDOUT) {
      break;
    }
  }
  if (denied && (err == ENOENT || err == ENOTDIR)) err = EACCES;
  child_fail(status_fd, stage_exec, err);
}

// Sets a signal's disposition and gives it back when the scope ends.
class Signal_override {
 public:
  Signal_override(int sig, void (*handler)(int)) : sig_(sig) {
    struct sigaction act {};
    act.sa_handler = handler;
    ::sigemptyset(&act.sa_mask);
    active_ = ::sigaction(sig, &act, &old_) == 0;
  }
  ~Signal_override() {
    if (active_) ::sigaction(sig_, &old_, nullptr);
  }
  bool was_ignored() const {
    return active_ && (old_.sa_flags & SA_SIGINFO) == 0 && old_.sa_handler == SIG_IGN;
  }
  Signal_override(const Signal_override&) = delete;
  Signal_override& operator=(const Signal_override&) = delete;

 private:
  int sig_;
  struct sigaction old_ {};
  bool active_ = false;
};

// Feeds the child's standard input and drains its captured outputs together,
// so that a child blocked on one full pipe never deadlocks with us.
void communicate(Fd& in, std::string_view text, Fd& out, std::string& out_text, Fd& err,
                 std::string& err_text) {
  // A child that exits without reading its input must not kill us.
  Signal_override no_sigpipe(SIGPIPE, SIG_IGN);
  if (in.get() >= 0) {
    if (text.empty())
      in.reset();
    else
      ::fcntl(in.get(), F_SETFL, ::fcntl(in.get(), F_GETFL) | O_NONBLOCK);
  }
  char buf[65536];
  while (in.get() >= 0 || out.get() >= 0 || err.get() >= 0) {
    struct pollfd fds[3];
    nfds_t n = 0;
    auto watch = [&](const Fd& fd, short events) {
      if (fd.get() < 0) return -1;
      fds[n] = {fd.get(), events, 0};
      return static_cast<int>(n++);
    };
    int idx_in = watch(in, POLLOUT);
    int idx_out = watch(out, POLLIN);
    int idx_err = watch(err, POLLIN);
    if (::poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (idx_in >= 0 && fds[idx_in].revents != 0) {
      ssize_t w = ::write(in.get(), text.data(), text.size());
      if (w > 0) text.remove_prefix(static_cast<std::size_t>(w));
      if ((w < 0 && errno != EINTR && errno != EAGAIN) || text.empty()) in.reset();
    }
    auto drain = [&](int idx, Fd& fd, std::string& into) {
      if (idx < 0 || fds[idx].revents == 0) return;
      ssize_t r = ::read(fd.get(), buf, sizeof buf);
      if (r > 0)
        into.append(buf, static_cast<std::size_t>(r));
      else if (r == 0 || (errno != EINTR && errno != EAGAIN))
        fd.reset();
    };
    drain(idx_out, out, out_text);
    drain(idx_err, err, err_text);
  }
  in.reset();
  out.reset();
  err.reset();
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return status;
}

Outcome outcome_of_status(int status) {
  if (WIFSIGNALED(status)) return Signalled{WTERMSIG(status)};
  return Exited{WEXITSTATUS(status)};
}

}  // namespace

Run run(const std::vector<std::string>& argv, const Options& options) {
  Run result{Could_not_start{}, {}, {}};
  if (argv.empty()) {
    result.outcome = Could_not_start{"empty command: there is no program to run"};
    return result;
  }
  const std::string& prog = argv[0];
  Exec_plan plan;
  if (auto problem = plan_exec(argv, options, plan)) {
    result.outcome = Could_not_start{*problem};
    return result;
  }

  auto cannot = [&](std::string_view what) {
    result.outcome = Could_not_start{fmt::format("{}: {}: {}", prog, what, std::strerror(errno))};
    return result;
  };
  Fd in_r, in_w, out_r, out_w, err_r, err_w, status_r, status_w;
  if (options.stdin_text && !make_pipe(in_r, in_w)) return cannot("cannot make a pipe");
  if (options.capture_stdout && !make_pipe(out_r, out_w)) return cannot("cannot make a pipe");
  if (options.capture_stderr && !make_pipe(err_r, err_w)) return cannot("cannot make a pipe");
  if (!make_pipe(status_r, status_w)) return cannot("cannot make a pipe");

  // What we wrote so far comes before what the child writes.
  std::fflush(stdout);
  std::fflush(stderr);

  // Ignored before the fork, as a shell does, so that an interrupt typed
  // right after the child starts cannot end us.
  // A signal that was ignored already (a background job of a script)
  // stays ignored in the child, as a shell and system() leave it.
  std::optional<Signal_override> no_int, no_quit;
  if (options.ignore_interrupts) {
    no_int.emplace(SIGINT, SIG_IGN);
    no_quit.emplace(SIGQUIT, SIG_IGN);
    if (!no_int->was_ignored()) plan.default_signals.push_back(SIGINT);
    if (!no_quit->was_ignored()) plan.default_signals.push_back(SIGQUIT);
  }

  pid_t pid = ::vfork();
  if (pid < 0) return cannot("cannot start a process");
  if (pid == 0) child_main(plan, options, in_r.get(), out_w.get(), err_w.get(), status_w.get());
  termination::detail::set_running_child(pid);
  struct Child_ended {
    ~Child_ended() { termination::detail::set_running_child(0); }
  } child_ended;

  in_r.reset();
  out_w.reset();
  err_w.reset();
  status_w.reset();

  Child_failure failure{};
  ssize_t got;
  do {
    got = ::read(status_r.get(), &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  status_r.reset();
  if (got == static_cast<ssize_t>(sizeof failure)) {
    wait_for(pid);
    if (failure.stage == stage_chdir)
      result.outcome = Could_not_start{fmt::format("{}: cannot change to directory {}: {}", prog,
                                                   *options.cwd, std::strerror(failure.err))};
    else
      result.outcome = Could_not_start{fmt::format("{}: {}", prog, std::strerror(failure.err))};
    return result;
  }

  communicate(in_w, options.stdin_text ? std::string_view(*options.stdin_text) : std::string_view(),
              out_r, result.output, err_r, result.error_output);
  int status = wait_for(pid);
  if (status < 0) {
    result.outcome = Could_not_start{
        fmt::format("{}: cannot wait for the process: {}", prog, std::strerror(errno))};
    return result;
  }
  result.outcome = outcome_of_status(status);
  return result;
}

int current_pid() { return static_cast<int>(::getpid()); }

base::Error exec_replace(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty())
    return base::Error{"empty command: there is no program to run"};
  for (const auto& a : argv)
    if (has_nul(a)) return base::Error{fmt::format("{}: an argument holds a NUL byte", argv[0])};
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The new image does not know our buffers.
  std::fflush(stdout);
  std::fflush(stderr);
  ::execvp(args[0], args.data());
  return base::Error{fmt::format("{}: {}", argv[0], std::strerror(errno))};
}

}  // namespace platform::process
