/*
 * Runs real child programs through the spawning function and checks how the calling process ends,
 * what it reports and which environment the child sees. Failures end the process, so they are
 * checked as death tests on the exit code and standard error. Successes are called directly in the
 * test's own process.
 */
#include "installer/api/log_spawn.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/base/ocaml_escape.hpp"
#include "installer_test_support.hpp"
#include "test_support.hpp"

namespace api = velq_install_api;
using installer_testing::Scoped_env;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The platform tests' child program, which runs on both hosts.
const std::string child = VELQ_TEST_CHILD;

// The child program ends with the code it is given, so a row can produce any outcome it needs.
std::vector<std::string> child_exiting(int code) { return {child, "exit", std::to_string(code)}; }

class LogSpawn : public ::testing::Test {
 protected:
  // In this style each death test starts the test program anew and runs the test again up to the
  // statement, so whatever comes before it must bear being run twice.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(LogSpawn, AFailingChildEndsTheProcessByTheConvention) {
  struct Row {
    const char* name;
    int child_code;
    bool follows_convention;
    int exit_code;
    std::string sentence;
    std::string root_cause;
  };
  // The code 22 appears twice to show that only the option decides whether it is passed on or
  // becomes 20. The word "conformant" follows the option and not the code, as the row with 5
  // shows.
  const Row rows[] = {
      {"conventional code", 22, true, 22, "The process needs to be restarted.",
       "Root cause: The conformant command had exit code 22:"},
      {"other code", 5, true, 20, "A transient failure occurred.",
       "Root cause: The conformant command had exit code 5:"},
      {"convention off", 22, false, 20, "A transient failure occurred.",
       "Root cause: The command had exit code 22:"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto command = child_exiting(row.child_code);
    api::Spawn_options options;
    options.follows_exit_code_convention = row.follows_convention;
    // The command line goes on the next line when it would pass the margin.
    EXPECT_EXIT(api::log_spawn_onerror_exit("5eed5eed", command, options),
                ::testing::ExitedWithCode(row.exit_code),
                AllOf(HasSubstr("FATAL [5eed5eed]. " + row.sentence + "\n\n" + row.root_cause),
                      HasSubstr(child + " exit " + std::to_string(row.child_code) + "\n\n>>> " +
                                row.sentence + " <<<\n\n")));
  }
}

TEST_F(LogSpawn, AChildThatCannotRunEndsWith20) {
  // Named by the test, so that the death test's child finds the same path.
  installer_testing::Death_dir dir;
  // Nothing creates this file, so the start itself fails, and the reason is expected to begin with
  // the path.
  const std::string missing = dir / "missing-program";
  EXPECT_EXIT(api::log_spawn_onerror_exit("5eed5eed", {missing, "arg"}),
              ::testing::ExitedWithCode(20),
              AllOf(HasSubstr("FATAL [5eed5eed]. The command"), HasSubstr(missing + " arg"),
                    HasSubstr("could not be run due to: " + missing)));
}

TEST_F(LogSpawn, AChildKilledByASignalEndsWith20) {
  if (!installer_testing::posix_host()) GTEST_SKIP() << "Windows processes end by no signal";
  // The shell replaces $$ with its own process id and so kills itself, which gives a signal as the
  // outcome instead of an exit code.
  EXPECT_EXIT(api::log_spawn_onerror_exit("5eed5eed", {"sh", "-c", "kill -9 $$"}),
              ::testing::ExitedWithCode(20),
              HasSubstr("FATAL [5eed5eed]. The command sh -c kill -9 $$ terminated from a "
                        "signal 9\n"));
}

TEST_F(LogSpawn, ASuccessfulChildReturns) {
  api::Spawn_options accept_three;
  accept_three.is_success_exit_code = [](int code) { return code == 3; };
  ::testing::internal::CaptureStderr();
  // These two calls run in the test's own process, so a fatal exit here would end the whole test
  // program; getting past them shows that they returned.
  api::log_spawn_onerror_exit("5eed5eed", child_exiting(0));
  api::log_spawn_onerror_exit("5eed5eed", child_exiting(3), accept_three);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), Not(HasSubstr("FATAL")));
  // The same function that accepted 3 now turns 0 into a failure, since it replaces the default
  // instead of adding to it.
  EXPECT_EXIT(api::log_spawn_onerror_exit("5eed5eed", child_exiting(0), accept_three),
              ::testing::ExitedWithCode(20), HasSubstr("had exit code 0"));
}

TEST_F(LogSpawn, TheChildGetsOcamlrunparamBUnlessTheParentHasOne) {
  struct Row {
    std::optional<std::string> parent;
    std::string child;
  };
  // Unset and empty both lead to "b", while a value the parent has set reaches the child
  // unchanged.
  const Row rows[] = {{std::nullopt, "b"}, {"", "b"}, {"v=0x400", "v=0x400"}};
  // No death test follows, so this directory need not have the same name in a second process.
  test_support::TempDir dir;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.parent ? "'" + *row.parent + "'" : "unset");
    Scoped_env env("OCAMLRUNPARAM", row.parent);
    const std::string out = dir / "seen";
    // The child writes the variable it sees to a file, which is complete once the call returns
    // because the call waits for the child to end.
    api::log_spawn_onerror_exit("5eed5eed", {child, "env-to", out, "OCAMLRUNPARAM"});
    EXPECT_EQ(test_support::read_file(out), base::ocaml_quoted(row.child) + "\n");
  }
}

}  // namespace
