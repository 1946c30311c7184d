/*
 * Starts real child processes through process::run and checks how their end is reported: an exit
 * code, a signal or a reason for not starting. One table-driven test picks the command line for
 * the host it runs on. The other cases need POSIX sh, signals and errno texts, so Windows compiles
 * a skipped placeholder instead. They set their options through a small chained wrapper and hand
 * it straight to run.
 */
#include "common/platform/process.hpp"

#ifndef _WIN32
#include <signal.h>
#endif

#include <gtest/gtest.h>

#include "common/base/path.hpp"
#include "common/platform/env.hpp"
#include "common/platform/files.hpp"
#include "test_support.hpp"

namespace {

namespace process = platform::process;
using test_support::scratch_dir;
using Args = std::vector<std::string>;

bool on_windows() { return base::host_style == base::PathStyle::windows; }

// Empty for any other outcome, so a comparison with an expected reason fails instead of reading
// through a null pointer.
std::string reason_of(const process::Outcome& o) {
  if (auto* c = std::get_if<process::Could_not_start>(&o)) return c->reason;
  return {};
}

std::string describe(const process::Outcome& o) {
  if (auto* e = std::get_if<process::Exited>(&o)) return "exited " + std::to_string(e->code);
  if (auto* s = std::get_if<process::Signalled>(&o))
    return "signalled " + std::to_string(s->signal);
  return "could not start: " + reason_of(o);
}

// The cases name a program for each host; an empty one is skipped there.
struct Outcome_case {
  const char* name;
  Args posix;
  Args windows;
  std::optional<int> exit_code;  // nullopt: could not start
  // Checked only when set: the exit code 137 (128 + 9) alone would not tell a kill by signal 9
  // from a plain exit 137.
  std::optional<int> signal;
  std::string reason_part;
};

TEST(Process, Outcomes) {
  const Outcome_case cases[] = {
      {"exit 0", {"sh", "-c", "exit 0"}, {"cmd.exe", "/c", "exit 0"}, 0, {}, ""},
      {"exit 3", {"sh", "-c", "exit 3"}, {"cmd.exe", "/c", "exit 3"}, 3, {}, ""},
      // Signal 9 is SIGKILL.
      {"killed", {"sh", "-c", "kill -KILL $$"}, {}, 137, 9, ""},
      {"missing",
       {"velq-no-such-program"},
       {"velq-no-such-program"},
       {},
       {},
       "velq-no-such-program"},
      {"missing path", {"/nonexistent/velq-prog"}, {}, {}, {}, "/nonexistent/velq-prog"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Args& argv = on_windows() ? c.windows : c.posix;
    if (argv.empty()) continue;
    auto run = process::run(argv);
    // Two empty optionals compare equal, so a missing program passes here and is then judged by
    // its reason below.
    EXPECT_EQ(process::exit_code_of(run.outcome), c.exit_code) << describe(run.outcome);
    if (c.signal) {
      auto* s = std::get_if<process::Signalled>(&run.outcome);
      // Leaves the test on a mismatch, because the next line dereferences s.
      ASSERT_NE(s, nullptr) << describe(run.outcome);
      EXPECT_EQ(s->signal, *c.signal);
    }
    if (!c.exit_code) {
      EXPECT_NE(reason_of(run.outcome).find(c.reason_part), std::string::npos)
          << describe(run.outcome);
    }
  }
}

#ifndef _WIN32

// Options written as a chain of the fields a case sets.
struct Opts {
  process::Options o;
  Opts& env(base::EnvMap e) { return o.env = std::move(e), *this; }
  Opts& out() { return o.capture_stdout = true, *this; }
  Opts& in(std::string text) { return o.stdin_text = std::move(text), *this; }
  Opts& no_interrupts() { return o.ignore_interrupts = true, *this; }
  // The reference points into the Opts object, so a temporary chain must be used within the same
  // full expression, as in the calls to run below.
  operator const process::Options&() const { return o; }
};

class ProcessPosix : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = scratch_dir(); }
  std::string dir_;
};

TEST_F(ProcessPosix, MissingProgramNamesItAndTheReason) {
  // A PATH directory we may not search would turn the reason into
  // "Permission denied", as with execvp.
  base::EnvMap env = platform::env::snapshot();
  // run searches the PATH of the environment given to the child, so this value, not the parent's,
  // decides the reason.
  env.set("PATH", "/usr/bin:/bin");
  auto run = process::run({"velq-no-such-program", "arg"}, Opts().env(env));
  EXPECT_EQ(reason_of(run.outcome), "velq-no-such-program: No such file or directory");

  ASSERT_TRUE(platform::files::write_atomic(dir_ + "/not-executable", "#!/bin/sh\n", 0644));
  // A file without an execute bit and a directory both make execve fail with EACCES.
  for (const auto& prog : {dir_ + "/not-executable", dir_}) {
    run = process::run({prog});
    EXPECT_EQ(reason_of(run.outcome), prog + ": Permission denied") << describe(run.outcome);
  }
}

TEST_F(ProcessPosix, StandardInputTheChildDoesNotRead) {
  struct Case {
    const char* name;
    Args argv;
    std::string input;
    std::string output;
  };
  // 3145735 bytes, far more than a pipe holds by default, so input is still left to write when the
  // child exits.
  std::string big(3 * 1048576 + 7, 'x');
  const Case cases[] = {
      {"empty input is end of file", {"cat"}, "", ""},
      // The child leaves without reading: no broken pipe may end us.
      {"not read", {"sh", "-c", "echo done"}, big, "done\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = process::run(c.argv, Opts().out().in(c.input));
    EXPECT_EQ(process::exit_code_of(run.outcome), 0) << describe(run.outcome);
    EXPECT_EQ(run.output, c.output);
  }
}

TEST_F(ProcessPosix, CurrentPidIsWhatAChildSeesAsParent) {
  // The shell reports its own parent, so this also shows that run puts no process in between.
  auto run = process::run({"sh", "-c", "echo $PPID"}, Opts().out());
  EXPECT_EQ(run.output, std::to_string(process::current_pid()) + "\n");
}

TEST_F(ProcessPosix, IgnoringInterruptsWhileTheChildRuns) {
  struct Case {
    const char* name;
    bool ignored_before;  // as in a background job of a script
    std::optional<int> child_signal;
    std::optional<int> child_exit;
  };
  const Case cases[] = {
      {"default before: the child dies of it", false, SIGINT, std::nullopt},
      {"ignored before: the child ignores it too", true, std::nullopt, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    struct sigaction ign {};
    struct sigaction saved {};
    ign.sa_handler = SIG_IGN;
    ::sigemptyset(&ign.sa_mask);
    // With SIGINT already ignored, run leaves it out of the signals it resets in the child, so the
    // shell survives its own kill and reaches exit 4. Otherwise the reset makes that kill fatal.
    if (c.ignored_before) {
      ASSERT_EQ(::sigaction(SIGINT, &ign, &saved), 0);
    }
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGINT, nullptr, &before), 0);
    // The child interrupts us (as a terminal's Ctrl+C reaches the whole
    // group) and then itself: we live on either way.
    auto run =
        process::run({"sh", "-c", "kill -INT $PPID; kill -INT $$; exit 4"}, Opts().no_interrupts());
    // Read before the saved action returns, to see what run left behind. The restore precedes the
    // checks because a failing ASSERT_NE would return with SIGINT still ignored.
    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGINT, nullptr, &after), 0);
    if (c.ignored_before) {
      ASSERT_EQ(::sigaction(SIGINT, &saved, nullptr), 0);
    }

    EXPECT_EQ(after.sa_handler, before.sa_handler);
    if (c.child_signal) {
      auto* s = std::get_if<process::Signalled>(&run.outcome);
      ASSERT_NE(s, nullptr) << describe(run.outcome);
      EXPECT_EQ(s->signal, *c.child_signal);
    } else {
      EXPECT_EQ(process::exit_code_of(run.outcome), c.child_exit) << describe(run.outcome);
    }
  }
}

#else

TEST(ProcessPosix, Skipped) { GTEST_SKIP() << "the cases drive POSIX sh and signals"; }

#endif

}  // namespace
