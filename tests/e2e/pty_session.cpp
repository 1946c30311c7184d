/*
 * Runs a program on a new pseudo-terminal and plays prepared answers to it. The terminal's modes
 * are set before the fork, so the child never writes under the default ones. The parent then
 * alternates between sending the answers that are due and collecting output, until the terminal's
 * other side closes or the deadline passes. Answers go out strictly in list order: one whose text
 * has not appeared holds back those after it.
 */
#include "pty_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "exec_args.hpp"

namespace pty_session {
namespace {

// Overlapping matches count: "aa" occurs twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Reports errno, so call it directly after the call that failed.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error("pty session: " + what + ": " + std::to_string(errno));
}

}  // namespace

Result run(const std::vector<std::string>& argv, const base::EnvMap& env,
           const std::vector<Answer>& answers, int timeout_seconds) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) fail("posix_openpt");
  const std::string slave_name = ::ptsname(master);
  // O_NOCTTY keeps the test process from taking this terminal as its own. The parent must close
  // its copy after the fork, or the read below would never see the end.
  const int slave = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY);
  if (slave < 0) fail("open " + slave_name);
  struct termios modes {};
  if (::tcgetattr(slave, &modes) != 0) fail("tcgetattr");
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
  // Output processing would turn "\n" into "\r\n".
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  if (::tcsetattr(slave, TCSANOW, &modes) != 0) fail("tcsetattr");

  // Everything the child needs, made before the fork.
  const exec_args::Exec_args child(argv, env);

  const pid_t pid = ::fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    // A session of its own, whose controlling terminal is the new one.
    ::setsid();
    // Opened without O_NOCTTY, so the new session leader gets it as controlling terminal.
    const int tty = ::open(slave_name.c_str(), O_RDWR);
    if (tty < 0) ::_exit(126);
    ::dup2(tty, 0);
    ::dup2(tty, 1);
    ::dup2(tty, 2);
    ::close(master);
    ::execve(child.argv()[0], child.argv(), child.envp());
    ::_exit(127);
  }
  ::close(slave);

  Result result;
  std::size_t next = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  bool open = true;
  while (open && std::chrono::steady_clock::now() < deadline) {
    while (next < answers.size() && occurrences(result.output, answers[next].after) >=
                                        static_cast<std::size_t>(answers[next].count)) {
      const std::string& text = answers[next++].text;
      if (::write(master, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        fail("write");
    }
    struct pollfd fd {
      master, POLLIN, 0
    };
    // The 100 ms limit lets the loop notice the deadline while the program is silent.
    if (::poll(&fd, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    // EIO once the last holder of the terminal's other side has gone.
    if (n <= 0)
      open = false;
    else
      result.output.append(buffer, static_cast<std::size_t>(n));
  }
  int status = 0;
  // Still open means the time ran out: exit_code stays empty, and the output so far is returned.
  if (open) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  } else if (::waitpid(pid, &status, 0) == pid) {
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.exit_code = 128 + WTERMSIG(status);
  }
  ::close(master);
  return result;
}

}  // namespace pty_session
