// velq-confdir as a user runs it. On POSIX the ProgramData environment
// variable stands in for the Windows known folder.
#include <gtest/gtest.h>

#include "common/platform/env.hpp"
#include "test_support.hpp"

namespace {

using Args = std::vector<std::string>;

bool on_windows() { return base::host_style == base::PathStyle::windows; }

// Compared with the whole error output, so an additional line would fail the test too.
const char* const fatal_line = "FATAL: Failed to find the Windows known folder ProgramData\n";

// Runs the program in an isolated environment in which ProgramData is the one variable a test
// controls. home_ is declared before env_ and lasts for the whole test, as the environment is made
// from its path.
class Confdir : public ::testing::Test {
 protected:
  void SetUp() override { env_ = test_support::isolated_env(home_.path()); }
  // nullopt removes the variable while "" sets it to an empty value; the program has to fail alike
  // for both. The change is made to a copy, so env_ stays the same for the next run.
  test_support::Program_run run(const Args& args, std::optional<std::string> program_data) {
    base::EnvMap env = env_;
    if (program_data)
      env.set("ProgramData", *program_data);
    else
      env.unset("ProgramData");
    Args argv{test_support::built_program("velq-confdir")};
    argv.insert(argv.end(), args.begin(), args.end());
    test_support::Run_options options;
    options.env = env;
    return test_support::run_program(argv, options);
  }
  test_support::TempDir home_;
  base::EnvMap env_;
};

// The suffix is joined with backslashes on POSIX as well, and the folder is not looked up: "/no
// such/dir" gives "/no such/dir\OmbrixOCaml\conf".
TEST_F(Confdir, PrintsTheFolderOrFails) {
  if (on_windows()) GTEST_SKIP() << "Windows asks the shell for the folder, not the environment";
  struct Case {
    const char* name;
    std::optional<std::string> program_data;
    Args args;
    std::string out, err;
    int code;
  };
  const Case cases[] = {
      {"folder", R"(C:\ProgramData)", {}, "C:\\ProgramData\\OmbrixOCaml\\conf\n", "", 0},
      {"arguments ignored",
       R"(C:\ProgramData)",
       {"--help", "-v", "extra arg"},
       "C:\\ProgramData\\OmbrixOCaml\\conf\n",
       "",
       0},
      {"folder need not exist", "/no such/dir", {}, "/no such/dir\\OmbrixOCaml\\conf\n", "", 0},
      {"unset", std::nullopt, {}, "", fatal_line, 7},
      {"empty", "", {}, "", fatal_line, 7},
      {"unset, arguments ignored", std::nullopt, {"--version"}, "", fatal_line, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = run(c.args, c.program_data);
    EXPECT_EQ(r.exit_code, c.code) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(Confdir, WindowsKnownFolder) {
  if (!on_windows()) GTEST_SKIP() << "the known-folder service exists on Windows only";
  // ProgramData is unset for the child, so the folder printed cannot come from that variable.
  auto r = run({}, std::nullopt);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(r.out.ends_with("\\OmbrixOCaml\\conf\n") ||
              r.out.ends_with("\\OmbrixOCaml\\conf\r\n"))
      << r.out;
  EXPECT_EQ(r.err, "");
  // Windows (and wine) also name the known folder in the ProgramData
  // variable of a user's session: C:\ProgramData on a standard system.
  const auto folder = platform::env::get("ProgramData");
  ASSERT_TRUE(folder);
  // Cutting at the first CR or LF makes the comparison work with either line ending.
  EXPECT_EQ(r.out.substr(0, r.out.find_first_of("\r\n")), *folder + "\\OmbrixOCaml\\conf");
  // Arguments must change nothing, so the output has to be identical to the first run's.
  auto with_args = run({"--help", "extra arg"}, std::nullopt);
  EXPECT_EQ(with_args.exit_code, 0);
  EXPECT_EQ(with_args.out, r.out);
}

}  // namespace
