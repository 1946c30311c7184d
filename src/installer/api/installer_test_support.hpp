// Test helpers of the installer's tests: for death tests a scratch directory
// whose name the running test fixes, and scoped environment changes (both
// from the shared test support). In the "threadsafe" style the child runs
// the test again from the start in a new process, so it must find the same
// directory as its parent, and it reads the environment (TMPDIR included)
// that the parent set.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/path.hpp"
#include "common/platform/files.hpp"
#include "common/platform/process.hpp"
#include "test_support.hpp"

namespace installer_testing {

using Death_dir = test_support::Test_dir;
using test_support::Scoped_env;

// A test whose death tests run in a child started with TMPDIR and TEMP (the
// platform's default temporary directory, which a program reads when it
// starts) pointing into the test's own directory, tmp_dir().
class Default_tmp_test : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_TRUE(platform::files::make_dirs(tmp_dir()));
  }
  std::string tmp_dir() const { return dir / "tmp"; }

  Death_dir dir;

 private:
  Scoped_env tmpdir_{"TMPDIR", dir / "tmp"};
  Scoped_env temp_{"TEMP", dir / "tmp"};
};

// The names in a directory that start with `prefix`.
inline std::vector<std::string> names_starting_with(const std::string& dir,
                                                    std::string_view prefix) {
  std::vector<std::string> found;
  if (auto names = platform::files::list_dir(dir))
    for (const std::string& name : *names)
      if (name.starts_with(prefix)) found.push_back(name);
  return found;
}

inline bool posix_host() { return base::host_style == base::PathStyle::posix; }

// A symbolic link made by the system's own "ln" on a POSIX host. Under wine,
// which shows a Unix link as a reparse point, the Unix "ln" makes it too,
// started from drive Z: (the Unix root) on the Unix forms of paths on that
// drive; false on any other Windows.
inline bool make_symlink(const std::string& target, const std::string& link) {
  std::vector<std::string> argv{"ln", "-s", target, link};
  if (!posix_host()) {
    const auto unix_form = [](const std::string& p) -> std::optional<std::string> {
      if (p.size() < 3 || (p[0] != 'Z' && p[0] != 'z') || p[1] != ':' ||
          !base::path::is_sep(p[2], base::PathStyle::windows))
        return std::nullopt;
      std::string unix_path = p.substr(2);
      std::replace(unix_path.begin(), unix_path.end(), '\\', '/');
      return unix_path;
    };
    const auto unix_target = unix_form(target);
    const auto unix_link = unix_form(link);
    if (!unix_target || !unix_link) return false;
    argv = {"Z:\\bin\\ln", "-s", *unix_target, *unix_link};
  }
  const auto run = platform::process::run(argv);
  const auto* exited = std::get_if<platform::process::Exited>(&run.outcome);
  return exited && exited->code == 0;
}

// make_symlink unless a link is there already: a death test's child runs
// the test again from the start and finds the links its parent made.
inline bool has_symlink(const std::string& target, const std::string& link) {
  return platform::files::is_symlink(link).value_or(false) || make_symlink(target, link);
}

}  // namespace installer_testing
