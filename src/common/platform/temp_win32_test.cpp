// Temporary directories of a child program: made in the directory that its
// TEMP (POSIX: TMPDIR) named at start-up, and gone when it has exited.
#include <gtest/gtest.h>

#include "common/base/path.hpp"
#include "common/platform/env.hpp"
#include "common/platform/files.hpp"
#include "common/platform/process.hpp"
#include "test_support.hpp"

namespace {

namespace process = platform::process;
using Names = std::vector<std::string>;

const std::string temp_var = base::host_style == base::PathStyle::windows ? "TEMP" : "TMPDIR";

std::string first_line(const std::string& out) {
  std::string first = out.substr(0, out.find('\n'));
  if (!first.empty() && first.back() == '\r') first.pop_back();
  return first;
}

TEST(TempChild, DirectoriesAreRemovedAtExit) {
  const std::string scratch = test_support::scratch_dir();
  const std::string given = base::path::join(scratch, "given");
  const std::string from_env = base::path::join(scratch, "from-env");
  ASSERT_TRUE(platform::files::make_dirs(given));
  ASSERT_TRUE(platform::files::make_dirs(from_env));

  struct Case {
    std::vector<std::string> args;
    std::string expected_parent;
  };
  const Case cases[] = {
      {{VELQ_TEST_CHILD, "temp-dir", given}, given},
      {{VELQ_TEST_CHILD, "temp-dir"}, from_env},
      // Windows removes no directory that is a process's current one.
      {{VELQ_TEST_CHILD, "temp-dir-cd", given}, given},
  };
  for (const auto& c : cases) {
    process::Options options;
    options.env = platform::env::snapshot();
    options.env->set(temp_var, from_env);
    options.capture_stdout = true;
    options.capture_stderr = true;
    auto run = process::run(c.args, options);
    ASSERT_EQ(process::exit_code_of(run.outcome), 0) << run.error_output;
    const std::string made = first_line(run.output);
    EXPECT_EQ(base::path::rem_empty_seg(base::path::parent(made)), c.expected_parent) << made;
    EXPECT_TRUE(base::path::basename(made).starts_with("child-")) << made;
    EXPECT_FALSE(platform::files::exists(made).value_or(true)) << made;
  }
  // Nothing else was left behind either.
  EXPECT_EQ(platform::files::list_dir(given).value_or(Names{"(unreadable)"}), Names{});
  EXPECT_EQ(platform::files::list_dir(from_env).value_or(Names{"(unreadable)"}), Names{});
}

}  // namespace
