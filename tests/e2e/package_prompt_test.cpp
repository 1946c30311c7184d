// The confirmation question of package-setup and package-uninstall, driven
// through a pseudo-terminal as a user at a console answers it.
#include <gtest/gtest.h>

#include "common/base/path.hpp"
#include "common/platform/files.hpp"
#include "package_fixture.hpp"
#include "pty_session.hpp"

namespace package_test {
namespace {

// Expected only where package-setup succeeds without a leading "--ci". The rows for a failure, a
// signal and package-uninstall leave it out.
const std::string hint =
    "\n[INFO] Use --ci at beginning of command line arguments to skip the confirmation question in "
    "future installations.\n";
// The newline at each end belongs to the text, so expected outputs are built by plain
// concatenation, even when the question is asked several times in a row.
std::string question(const char* what) {
  return std::string("\nPress \"y\" and ENTER to exit the ") + what + ".\n";
}
// The part that the installer's and the uninstaller's question share, so one trigger serves both
// programs.
const std::string asked = "Press \"y\" and ENTER";
const std::string exiting = "Exiting ...\n";

// An answer typed after the n-th question.
pty_session::Answer after_question(int n, std::string text) {
  // The count runs over the whole output so far, not over what came since the last answer. Answer
  // 2 therefore waits until a second question has been printed.
  return pty_session::Answer{asked, n, std::move(text)};
}
const std::string end_of_input = "\x04";

// Checks the complete output and the exit code for each combination of program, ending and
// answers. The code follows the package program's end and not the answer: "1" and "22" both give
// 2, and signal 15 gives 143, whether "y" or end of input closes the question.
TEST(PackagePrompt, QuestionTable) {
  struct Row {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    std::optional<std::string> end;  // PACKAGE_TEST_END
    std::vector<pty_session::Answer> answers;
    std::string output;
    int code;
  };
  const std::string setup_q = question("installer");
  const std::string uninstall_q = question("uninstaller");
  // Only a line of exactly "y" prints the exiting line. "Y", "yes", an empty line and "y " each
  // bring the question back, hence five questions for five answers. End of input also stops the
  // asking, but without the exiting line.
  const Row rows[] = {
      {"y ends it",
       "package-setup",
       {},
       std::nullopt,
       {after_question(1, "y\n")},
       hint + setup_q + exiting,
       0},
      {"other answers ask again",
       "package-setup",
       {},
       std::nullopt,
       {after_question(1, "Y\n"), after_question(2, "yes\n"), after_question(3, "\n"),
        after_question(4, "y \n"), after_question(5, "y\n")},
       hint + setup_q + setup_q + setup_q + setup_q + setup_q + exiting,
       0},
      {"end of input after success",
       "package-setup",
       {},
       std::nullopt,
       {after_question(1, end_of_input)},
       hint + setup_q,
       0},
      {"end of input after a failure",
       "package-setup",
       {},
       "1",
       {after_question(1, end_of_input)},
       setup_q,
       2},
      {"after a signal",
       "package-setup",
       {},
       "signal 15",
       {after_question(1, "y\n")},
       setup_q + exiting,
       128 + 15},
      {"uninstaller, success",
       "package-uninstall",
       {},
       std::nullopt,
       {after_question(1, "y\n")},
       uninstall_q + exiting,
       0},
      {"uninstaller, failure",
       "package-uninstall",
       {},
       "22",
       {after_question(1, "n\n"), after_question(2, end_of_input)},
       uninstall_q + uninstall_q,
       2},
      {"--ci", "package-setup", {"--ci"}, std::nullopt, {}, "", 0},
      {"--ci after a failure", "package-uninstall", {"--ci", "--ci", "x"}, "1", {}, "", 2},
      // A "--ci" that is not leading is the package program's.
      {"late --ci",
       "package-setup",
       {"x", "--ci"},
       std::nullopt,
       {after_question(1, "y\n")},
       hint + setup_q + exiting,
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new archive for each row, so a record can only come from that row's own run.
    Archive archive;
    base::EnvMap env = archive.env;
    if (row.end) env.set("PACKAGE_TEST_END", *row.end);
    std::vector<std::string> argv{archive.program(row.program)};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    const auto ran = pty_session::run(argv, env, row.answers);
    EXPECT_EQ(ran.exit_code, row.code);
    EXPECT_EQ(ran.output, row.output);
    // Holds for the failing and the "--ci" rows too: the package program has run in all of them.
    EXPECT_TRUE(archive.record());
  }
}

// Both missing files must look the same to the user: code 3, the question without the hint, and no
// record because nothing was started.
TEST(PackagePrompt, InterpreterOrPackageProgramMissingAsksWithoutHint) {
  for (const bool interpreter : {true, false}) {
    SCOPED_TRACE(interpreter ? "interpreter" : "package program");
    Archive archive;
    ASSERT_TRUE(platform::files::remove_file(interpreter ? archive.interpreter()
                                                         : archive.package_program()));
    const auto ran = pty_session::run({archive.program("package-setup")}, archive.env,
                                      {after_question(1, end_of_input)});
    EXPECT_EQ(ran.exit_code, 3);
    EXPECT_EQ(ran.output, question("installer"));
    EXPECT_FALSE(archive.record());
  }
}

TEST(PackagePrompt, NoArchiveNoQuestion) {
  Archive archive;
  // Without this marker the program ends with 20 before asking, so no answers are supplied.
  ASSERT_TRUE(platform::files::remove_file(archive.root + ".archivetree"));
  const auto ran = pty_session::run({archive.program("package-setup")}, archive.env, {});
  EXPECT_EQ(ran.exit_code, 20);
  EXPECT_EQ(ran.output, "");
}

TEST(PackagePrompt, NoQuestionWhenInputIsAFile) {
  Archive archive;
  const std::string answers = archive.dir / "answers";
  // If the question were asked, "Y" would be refused and "y" accepted.
  test_support::write_file(answers, "Y\ny\n");
  test_support::Run_options options;
  options.env = archive.env;
  // The shell gets both paths as $0 and $1, so they need no quoting inside the script. With exec
  // the program replaces the shell, and the exit code is its own.
  const auto ran = archive.run(
      {"/bin/sh", "-c", "exec \"$0\" < \"$1\"", archive.program("package-setup"), answers},
      options);
  EXPECT_EQ(ran.exit_code, 0);
  EXPECT_EQ(ran.err, "");
  EXPECT_TRUE(archive.record());
}

}  // namespace
}  // namespace package_test
