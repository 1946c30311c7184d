// Spawning a real child program (test_child.cpp) and reading back what it
// received: the command line quoting, the environment block, the exit code
// and the captured streams, on both flavours.
#include <gtest/gtest.h>

#include <optional>

#include "common/base/ocaml_escape.hpp"
#include "common/base/path.hpp"
#include "common/platform/env.hpp"
#include "common/platform/exe_lookup.hpp"
#include "common/platform/files.hpp"
#include "common/platform/process.hpp"

namespace platform_test {
// Declared here by hand, so the namespace and signature must stay in step with the definition in
// scratch_test.cpp. Each call makes a new directory and throws when it cannot.
std::string scratch_dir();
}

namespace {

namespace process = platform::process;
using Args = std::vector<std::string>;

const bool on_windows = base::host_style == base::PathStyle::windows;

// A path from a macro that the build must define. It has to include a directory, because one test
// splits it into directory and name and searches for the name.
const std::string child = VELQ_TEST_CHILD;

// The child's report: one item a line, '\r' of a text-mode stream dropped.
std::vector<std::string> lines(const std::string& out) {
  // Empty lines are kept, and so is a last line without its '\n': "a\r\n\nb" gives {"a", "", "b"},
  // and empty output gives no lines at all.
  std::vector<std::string> result;
  std::string current;
  for (char c : out) {
    if (c == '\r') continue;
    if (c == '\n') {
      result.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) result.push_back(current);
  return result;
}

// The form in which the child reports its strings. Quoting keeps an item such as "line\nfeed" on
// one line of the report, which lines() relies on when it splits, and makes an empty item visible.
std::vector<std::string> quoted(const Args& items) {
  std::vector<std::string> result;
  for (const auto& i : items) result.push_back(base::ocaml_quoted(i));
  return result;
}

// Takes the options by value, so the caller's copy keeps its own settings. A test that gives no
// input gets an empty one, so the child does not depend on whatever standard input the test
// program has.
process::Run run_captured(const Args& argv, process::Options options = {}) {
  options.capture_stdout = true;
  options.capture_stderr = true;
  if (!options.stdin_text) options.stdin_text = std::string();
  return process::run(argv, options);
}

Args with_child(Args args) {
  args.insert(args.begin(), child);
  return args;
}

TEST(ProcessChild, ReceivesExactlyItsArgv) {
  const Args cases[] = {
      {"plain", "two words", "tab\there"},
      {""},
      {"", "", "x", ""},
      {R"(C:\x\)", R"(C:\Program Files\)", R"(\\server\share\)", R"(\)"},
      {R"(say "hi")", R"(a\"b)", R"(\")", R"("")", R"(a\\"b c)"},
      {"line\nfeed", "v\vt", "caf\xc3\xa9", "\xe2\x82\xac 5"},
      {"%PATH%", "a&b|c", "<in", "^x", "*", "?.txt", "'single'"},
  };
  for (const auto& args : cases) {
    Args argv = with_child({"args"});
    argv.insert(argv.end(), args.begin(), args.end());
    auto run = run_captured(argv);
    ASSERT_EQ(process::exit_code_of(run.outcome), 0) << run.error_output;
    EXPECT_EQ(lines(run.output), quoted(args));
  }
}

TEST(ProcessChild, ExitCodeIsTheChilds) {
  // The codes stay within 0 to 255, since a POSIX parent gets just the low eight bits through the
  // usual wait status.
  for (int code : {0, 1, 3, 7, 124, 255}) {
    auto run = run_captured(with_child({"exit", std::to_string(code)}));
    EXPECT_EQ(process::exit_code_of(run.outcome), code);
    EXPECT_TRUE(std::holds_alternative<process::Exited>(run.outcome));
  }
}

TEST(ProcessChild, ProgramIsFoundOnTheChildsPath) {
  const std::string dir = base::path::parent(child);
  // The bare name without its directory, so that it can be found only by a search.
  std::string name = base::path::basename(child);
  // Named without ".exe", as a user types it.
  if (on_windows && name.ends_with(".exe")) name.resize(name.size() - 4);
  base::EnvMap env = platform::env::snapshot();
  // Only the environment meant for the child is changed; the test program's own PATH stays as it
  // is. The run succeeds only if the lookup uses the PATH in the options.
  env.set("PATH", dir);
  process::Options options;
  options.env = env;
  auto run = run_captured({name, "exit", "3"}, options);
  EXPECT_EQ(process::exit_code_of(run.outcome), 3);

  // The new directory is empty, so the name that ran a moment ago must now fail, and the reason
  // must name it. The changed map has to be assigned to the options again before the second run.
  env.set("PATH", platform_test::scratch_dir());
  options.env = env;
  run = run_captured({name, "exit", "3"}, options);
  const auto* failed = std::get_if<process::Could_not_start>(&run.outcome);
  ASSERT_NE(failed, nullptr);
  EXPECT_NE(failed->reason.find(name), std::string::npos) << failed->reason;
}

TEST(ProcessChild, CouldNotStartNamesTheProgram) {
  const std::string dir = platform_test::scratch_dir();
  struct Case {
    Args argv;
    std::optional<std::string> cwd;
    std::string in_reason;
  };
  // One row for each way a start can fail: a missing path, a name not found by search, an argument
  // with a NUL byte, a missing working directory and an empty argv. The NUL string is given its
  // length, 3 + 1 + 4 = 8, because a plain literal would end at "nul".
  const Case cases[] = {
      {{base::path::join(dir, "missing-program")}, std::nullopt, "missing-program"},
      {{"velq-no-such-program-anywhere"}, std::nullopt, "velq-no-such-program-anywhere"},
      {with_child({"args", std::string("nul\0byte", 8)}), std::nullopt, "NUL"},
      {with_child({"exit", "0"}), base::path::join(dir, "no-such-dir"), "no-such-dir"},
      {{}, std::nullopt, "empty command"},
  };
  for (const auto& c : cases) {
    process::Options options;
    options.cwd = c.cwd;
    auto run = run_captured(c.argv, options);
    const auto* failed = std::get_if<process::Could_not_start>(&run.outcome);
    ASSERT_NE(failed, nullptr) << c.in_reason;
    EXPECT_NE(failed->reason.find(c.in_reason), std::string::npos) << failed->reason;
    // A failed start has no exit code at all, so a caller cannot take it for a program that ran
    // and returned some number.
    EXPECT_EQ(process::exit_code_of(run.outcome), std::nullopt);
  }
}

TEST(ProcessChild, EnvironmentNamesFollowThePlatform) {
  base::EnvMap env = platform::env::snapshot();
  env.set("Velq_Case_Probe", "mixed");
  env.set("VELQ_EMPTY_PROBE", "");
  // Removes a value that the test program may have inherited, so that the last answer is "unset"
  // wherever the test runs.
  env.unset("VELQ_UNSET_PROBE");
  process::Options options;
  options.env = env;
  auto run = run_captured(with_child({"env", "Velq_Case_Probe", "VELQ_CASE_PROBE",
                                      "velq_case_probe", "VELQ_EMPTY_PROBE", "VELQ_UNSET_PROBE"}),
                          options);
  ASSERT_EQ(process::exit_code_of(run.outcome), 0) << run.error_output;
  // Windows has one variable whatever the case of its name; POSIX three.
  const std::string other_case = on_windows ? base::ocaml_quoted("mixed") : "unset";
  // In the order the names were asked for. The fourth answer is a quoted empty string and the
  // fifth is "unset": a variable set to nothing must stay distinct from a missing one.
  const std::vector<std::string> expected = {base::ocaml_quoted("mixed"), other_case, other_case,
                                             base::ocaml_quoted(""), "unset"};
  EXPECT_EQ(lines(run.output), expected);
}

TEST(ProcessChild, RefusesAnEnvironmentThatWouldReadBackDifferently) {
  // Entries are passed on as NAME=value text. The name "A=B" would give "A=B=x", which reads back
  // as A with the value "B=x". In a Windows block, where NUL ends an entry, the second value would
  // become "x" plus a new variable INJECTED; its length of 12 counts the NUL and what follows it.
  const base::EnvMap::Entry cases[] = {
      {"A=B", "x"},
      {"VELQ_NUL_PROBE", std::string("x\0INJECTED=1", 12)},
  };
  for (const auto& [name, value] : cases) {
    process::Options options;
    options.env = base::EnvMap({{name, value}});
    auto run = run_captured(with_child({"env", "INJECTED"}), options);
    EXPECT_TRUE(std::holds_alternative<process::Could_not_start>(run.outcome)) << name;
  }
}

TEST(ProcessChild, FeedsAndCapturesLargeStreamsTogether) {
  // More than any pipe buffer, on all three streams at once.
  std::string text;
  // Stops at the first size of 1048576 bytes or more. The running number makes a lost or repeated
  // piece show up, and with no newline in the text a text-mode stream cannot change its length.
  for (int i = 0; text.size() < (1u << 20); ++i) text += "chunk " + std::to_string(i) + "; ";
  process::Options options;
  options.stdin_text = text;
  // The child copies its input to both output streams. A parent that wrote all the input before
  // reading would hang here: the child would block on a full output pipe and stop reading, and the
  // parent would then block on its write.
  auto run = run_captured(with_child({"echo-stdin"}), options);
  ASSERT_EQ(process::exit_code_of(run.outcome), 0);
  EXPECT_EQ(run.output.size(), text.size());
  // Compared as a plain condition, so that a failure does not print megabytes of text; the size
  // check above gives the useful numbers.
  EXPECT_TRUE(run.output == text);
  EXPECT_TRUE(run.error_output == text);
}

TEST(ProcessChild, RunsInTheGivenDirectory) {
  const std::string dir = platform_test::scratch_dir();
  ASSERT_TRUE(platform::files::write_atomic(base::path::join(dir, "marker.txt"), "here"));
  process::Options options;
  options.cwd = dir;
  // The name is relative, so the child finds the file only if it really starts in the given
  // directory.
  auto run = run_captured(with_child({"read", "marker.txt"}), options);
  ASSERT_EQ(process::exit_code_of(run.outcome), 0) << run.error_output;
  EXPECT_EQ(lines(run.output), quoted({"here"}));
}

TEST(ProcessChild, ExecReplaceEndsWithTheNewProgramsCode) {
  // On Windows the new program runs as a child that the first one waits
  // for; either way the caller sees its output and its exit code.
  auto run = run_captured(with_child({"exec", child, "args", "a b"}));
  EXPECT_EQ(process::exit_code_of(run.outcome), 0) << run.error_output;
  EXPECT_EQ(lines(run.output), quoted({"a b"}));
  run = run_captured(with_child({"exec", child, "exit", "5"}));
  EXPECT_EQ(process::exit_code_of(run.outcome), 5);
  // When the replacement cannot start, the run ends with 125 and the missing program is named on
  // the error stream.
  run = run_captured(with_child({"exec", "velq-no-such-program-anywhere"}));
  EXPECT_EQ(process::exit_code_of(run.outcome), 125);
  EXPECT_NE(run.error_output.find("velq-no-such-program-anywhere"), std::string::npos);
}

TEST(ProcessWin32, BatchFilesGetTheirArgumentsAsGiven) {
  if (!on_windows) GTEST_SKIP() << "batch files and cmd.exe are Windows'";
  const std::string bat = base::path::join(platform_test::scratch_dir(), "show.bat");
  // %1 keeps the quotes around an argument, so the expected texts include them, and the brackets
  // show where the argument begins and ends.
  ASSERT_TRUE(platform::files::write_atomic(bat, "@echo off\r\necho [%1]\r\n"));
  struct Case {
    std::string arg;
    std::optional<std::string> seen;  // %1 in the batch file; nullopt: refused
  };
  // Characters that split or redirect a command reach the batch file inside
  // double quotes; an injected command would print a line of its own.
  const Case cases[] = {
      {"plain", "plain"},
      {"two words", R"("two words")"},
      {R"(C:\Program Files (x86)\)", R"("C:\Program Files (x86)\")"},
      {"", R"("")"},
      {"a,b;c=d", R"("a,b;c=d")"},
      {"a&echo INJECTED", R"("a&echo INJECTED")"},
      {"a|echo INJECTED", R"("a|echo INJECTED")"},
      {"a^b", R"("a^b")"},
      {"<in", R"("<in")"},
      {R"(say "hi" & echo INJECTED)", std::nullopt},
      {"%PATH%", std::nullopt},
      {"line\necho INJECTED", std::nullopt},
  };
  for (const auto& c : cases) {
    auto run = run_captured({bat, c.arg});
    if (c.seen) {
      EXPECT_EQ(process::exit_code_of(run.outcome), 0) << c.arg << run.error_output;
      EXPECT_EQ(lines(run.output), std::vector<std::string>{"[" + *c.seen + "]"}) << c.arg;
    } else {
      EXPECT_TRUE(std::holds_alternative<process::Could_not_start>(run.outcome)) << c.arg;
      // Empty output shows that a refused command was not run in part either.
      EXPECT_EQ(run.output, "") << c.arg;
    }
  }
}

// A batch file started directly, in a directory whose name the command
// processor would otherwise read as commands ("R&D\build.bat" as "R", then
// "D\build.bat" from the working directory), with an argument below it, as
// the Visual Studio locator is run from a TEMP that holds "&".
TEST(ProcessWin32, BatchFilesRunWhateverTheirDirectoryIsNamed) {
  if (!on_windows) GTEST_SKIP() << "batch files and cmd.exe are Windows'";
  const std::string work = platform_test::scratch_dir();
  // Sets the trap: with "R&D" split at "&", the second half D\build.bat would resolve against the
  // working directory, which is set to this one below, and print WRONG FILE.
  ASSERT_TRUE(platform::files::make_dirs(base::path::join(work, "D")));
  ASSERT_TRUE(platform::files::write_atomic(base::path::join(work, "D\\build.bat"),
                                            "@echo WRONG FILE\r\n"));
  struct Case {
    std::string dir;
    bool runs;
  };
  // "100%" is refused because a percent sign can start a variable even inside quotes.
  const Case cases[] = {
      {"R&D", true}, {"x^y", true}, {"a (b) & c", true}, {"two words", true}, {"100%", false},
  };
  for (const auto& c : cases) {
    const std::string dir = base::path::join(work, c.dir);
    ASSERT_TRUE(platform::files::make_dirs(dir)) << c.dir;
    const std::string bat = base::path::join(dir, "build.bat");
    ASSERT_TRUE(platform::files::write_atomic(bat, "@echo off\r\necho ran %1 %2\r\n")) << c.dir;
    const std::string scripts = base::path::join(dir, "scripts");
    process::Options options;
    options.cwd = work;
    auto run = run_captured({bat, "-VelqPath", scripts}, options);
    if (c.runs) {
      EXPECT_EQ(process::exit_code_of(run.outcome), 0) << c.dir << run.error_output;
      // The option is plain text and arrives bare, while the path below the oddly named directory
      // arrives in quotes. The scripts directory is never created; only its name is passed.
      EXPECT_EQ(lines(run.output), std::vector<std::string>{"ran -VelqPath \"" + scripts + "\""})
          << c.dir;
    } else {
      EXPECT_TRUE(std::holds_alternative<process::Could_not_start>(run.outcome)) << c.dir;
    }
  }
  // A trailing dot names the same file to the system, but not to a check of
  // its extension.
  const std::string bat = base::path::join(work, "R&D\\build.bat");
  for (const std::string& disguised : {bat + ".", bat + " "}) {
    auto run = run_captured({disguised});
    EXPECT_TRUE(std::holds_alternative<process::Could_not_start>(run.outcome)) << disguised;
    EXPECT_EQ(run.output, "") << disguised;
  }
}

TEST(ProcessWin32, CommandProcessorRunsABatchFileWhateverItsDirectoryIsNamed) {
  if (!on_windows) GTEST_SKIP() << "cmd.exe is Windows'";
  const auto comspec = platform::env::get("COMSPEC");
  if (!comspec || comspec->empty()) GTEST_SKIP() << "no COMSPEC";
  struct Case {
    std::string dir;
    bool runs;
  };
  const Case cases[] = {
      {"plain", true},     {"two words", true}, {"Tom&Jerry", true},
      {"a (b) & c", true}, {"x^y,z;w", true},   {"100%", false},
  };
  for (const auto& c : cases) {
    const std::string dir = base::path::join(platform_test::scratch_dir(), c.dir);
    ASSERT_TRUE(platform::files::make_dirs(dir)) << c.dir;
    const std::string bat = base::path::join(dir, "say.bat");
    ASSERT_TRUE(platform::files::write_atomic(bat, "@echo ran")) << c.dir;
    // Here the caller names the command processor itself, and the batch file is just an argument.
    // Quoting that looks only for spaces would leave the Tom&Jerry path bare, and cmd.exe would
    // cut it at "&".
    auto run = run_captured({*comspec, "/c", bat});
    if (c.runs) {
      EXPECT_EQ(process::exit_code_of(run.outcome), 0) << c.dir << run.error_output;
      EXPECT_EQ(lines(run.output), std::vector<std::string>{"ran"}) << c.dir;
    } else {
      EXPECT_TRUE(std::holds_alternative<process::Could_not_start>(run.outcome)) << c.dir;
    }
  }
}

TEST(ProcessChild, PipesAreNoTerminal) {
  auto run = run_captured(with_child({"is-terminal"}));
  ASSERT_EQ(process::exit_code_of(run.outcome), 0);
  // The answers cover input, output and errors; the empty input that run_captured supplies must
  // not look like a terminal either.
  EXPECT_EQ(lines(run.output), (std::vector<std::string>{"no", "no", "no"}));
}

}  // namespace
