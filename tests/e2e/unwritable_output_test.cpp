// The programs that print a result, run as a user would with a standard
// output that cannot take it (a full device, a closed stream): each reports
// the lost output on standard error and ends with its own kind of error code
// instead of success. Under wine the Windows programs write to Linux's full
// device through wine's Z: drive.
#include <gtest/gtest.h>

#include "common/base/path.hpp"
#include "common/platform/exe_lookup.hpp"
#include "common/platform/files.hpp"
#include "test_support.hpp"

namespace {

using Args = std::vector<std::string>;

constexpr bool windows = base::host_style == base::PathStyle::windows;
const std::string full_device = windows ? R"(Z:\dev\full)" : "/dev/full";

std::string joined(const Args& words) {
  std::string line;
  for (const auto& word : words) line += (line.empty() ? "" : " ") + word;
  return line;
}

class UnwritableOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = test_support::isolated_env(dir_ / "home");
    // The stand-in of the known folder off Windows.
    if (!windows) env_.set("ProgramData", R"(C:\ProgramData)");
    // The runners answer only inside an installer archive.
    test_support::write_file(archive_ + ".archivetree", "");
  }

  // The built program; a runner copied into the archive first.
  std::string program(const std::string& name) const {
    if (!name.starts_with("velq-install-")) return test_support::built_program(name);
    const std::string copy = archive_ + platform::exe_name(name);
    if (!test_support::must(platform::files::exists(copy), "runner copy"))
      test_support::copy_file(test_support::built_program(name), copy, 0755);
    return copy;
  }

  test_support::Program_run run(const Args& argv) const {
    test_support::Run_options options;
    options.env = env_;
    return test_support::run_program(argv, options);
  }

  // The program with its standard output redirected by the host's shell.
  test_support::Program_run run_redirected(const Args& argv, const std::string& redirect) const {
    if (!windows) {
      Args sh{"sh", "-c", "exec \"$0\" \"$@\" " + redirect};
      sh.insert(sh.end(), argv.begin(), argv.end());
      return run(sh);
    }
    return run({env_.get("COMSPEC").value_or("cmd.exe"), "/c", joined(argv) + " " + redirect});
  }

  test_support::TempDir dir_;
  const std::string archive_ = base::path::to_dir_path(dir_ / "archive");
  base::EnvMap env_;
};

TEST_F(UnwritableOutput, IsAnErrorOfEveryProgramThatPrintsAResult) {
  // Wine's drive Z: is the Unix root (the system does not show the device
  // itself as a file).
  if (windows && !(platform::files::is_directory(R"(Z:\dev)").value_or(false) &&
                   platform::files::is_directory(R"(Z:\proc)").value_or(false)))
    GTEST_SKIP() << "no full device: Windows has none, wine reaches Linux's";
  struct Case {
    const char* program;
    Args args;
    int code;
    const char* lead;  // before "FATAL: " on the report line
  };
  const Case cases[] = {
      {"velq", {"version"}, 124, "velq: "},
      {"velq", {"--help"}, 124, "velq: "},
      {"velq", {}, 124, "velq: "},
      {"velq", {"init", "--help"}, 124, "velq: "},
      {"velq-install-user-runner", {"--help"}, 20, ""},
      {"velq-install-user-runner", {"--version"}, 20, ""},
      {"velq-install-user-runner", {"help", "topics"}, 20, ""},
      {"velq-install-admin-runner", {"--version"}, 20, ""},
      {"watchrelay", {"--help"}, 2, ""},
      {"velq-confdir", {}, 7, ""},
  };
  // A closed standard output exists off Windows only.
  std::vector<std::string> redirects{">" + full_device};
  if (!windows) redirects.push_back(">&-");
  for (const auto& c : cases) {
    Args argv{program(c.program)};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(joined(argv));
    // Where it can be written, the result is there and the program succeeds.
    auto written = run(argv);
    EXPECT_EQ(written.exit_code, 0) << written.err;
    EXPECT_NE(written.out, "");
    for (const auto& redirect : redirects) {
      SCOPED_TRACE(redirect);
      auto lost = run_redirected(argv, redirect);
      EXPECT_EQ(lost.exit_code, c.code) << lost.err;
      EXPECT_TRUE(
          lost.err.starts_with(std::string(c.lead) + "FATAL: Failed to write to standard output: "))
          << lost.err;
    }
  }
}

}  // namespace
