// Test helpers of the installer's tests: for death tests a scratch directory
// whose name the running test fixes, and scoped environment changes. In the
// "threadsafe" style the child runs the test again from the start in a new
// process, so it must find the same directory as its parent, and it reads
// the environment (TMPDIR included) that the parent set.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "common/base/path.hpp"
#include "common/platform/env.hpp"
#include "common/platform/files.hpp"
#include "common/platform/process.hpp"

namespace installer_testing {

class Death_dir {
 public:
  Death_dir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("installer-") + info->test_suite_name() + "-" + info->name();
    for (char& c : name)
      if (c == '/' || c == '\\') c = '_';
    path_ = base::path::join(
        base::path::to_native_separators(std::string(VELQ_TEST_BINARY_DIR) + "/test-scratch"),
        name);
    (void)platform::files::remove_tree(path_);
    if (!platform::files::make_dirs(path_)) ADD_FAILURE() << "cannot make " << path_;
  }
  ~Death_dir() { (void)platform::files::remove_tree(path_); }
  Death_dir(const Death_dir&) = delete;
  Death_dir& operator=(const Death_dir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view relative) const {
    return base::path::join(path_, base::path::to_native_separators(relative));
  }

 private:
  std::string path_;
};

// Sets (or, with nullopt, removes) a variable for the life of the object.
class Scoped_env {
 public:
  Scoped_env(std::string name, std::optional<std::string> value)
      : name_(std::move(name)), old_(platform::env::get(name_)) {
    apply(value);
  }
  ~Scoped_env() { apply(old_); }
  Scoped_env(const Scoped_env&) = delete;
  Scoped_env& operator=(const Scoped_env&) = delete;

 private:
  void apply(const std::optional<std::string>& value) {
    if (value)
      (void)platform::env::set(name_, *value);
    else
      (void)platform::env::unset(name_);
  }
  std::string name_;
  std::optional<std::string> old_;
};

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

// A symbolic link made by the system's own "ln" (POSIX hosts).
inline bool make_symlink(const std::string& target, const std::string& link) {
  const auto run = platform::process::run({"ln", "-s", target, link});
  const auto* exited = std::get_if<platform::process::Exited>(&run.outcome);
  return exited && exited->code == 0;
}

inline bool posix_host() { return base::host_style == base::PathStyle::posix; }

}  // namespace installer_testing
