// Test helpers of the installer's tests: for death tests a scratch directory
// whose name the running test fixes, and scoped environment changes (both
// from the shared test support). In the "threadsafe" style the child runs
// the test again from the start in a new process, so it must find the same
// directory as its parent, and it reads the environment (TMPDIR included)
// that the parent set.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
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

// Under wine, the Unix form of a path on drive Z: (the Unix root).
inline std::optional<std::string> unix_form(const std::string& p) {
  if (p.size() < 3 || (p[0] != 'Z' && p[0] != 'z') || p[1] != ':' ||
      !base::path::is_sep(p[2], base::PathStyle::windows))
    return std::nullopt;
  std::string unix_path = p.substr(2);
  std::replace(unix_path.begin(), unix_path.end(), '\\', '/');
  return unix_path;
}

// Whether `holds` becomes true within a few seconds: wine starts a Unix
// program without waiting for it to end.
template <typename Check>
bool comes_true(Check holds) {
  for (int tries = 0; tries < 100; ++tries) {
    if (holds()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Whether a link at `path` is there (`present`) within a few seconds.
inline bool link_becomes(const std::string& path, bool present) {
  return comes_true([&] { return platform::files::is_symlink(path).value_or(false) == present; });
}

// Runs the system's own tool `name` ("ln", "sh") on `args`, paths given
// after `paths_from`: on a POSIX host directly; under wine the Unix tool,
// started from drive Z:, on the Unix forms of the paths. False when a path
// has no Unix form (any other Windows).
inline bool run_unix_tool(std::string_view name, std::vector<std::string> args,
                          std::size_t paths_from) {
  std::vector<std::string> argv{std::string(name)};
  if (!posix_host()) {
    argv = {"Z:\\bin\\" + std::string(name)};
    for (std::size_t i = paths_from; i < args.size(); ++i) {
      const auto unix_path = unix_form(args[i]);
      if (!unix_path) return false;
      args[i] = *unix_path;
    }
  }
  argv.insert(argv.end(), args.begin(), args.end());
  (void)platform::process::run(argv);
  return true;
}

// Whether make_symlink can make a link at `path`: on a POSIX host, and under
// wine on its drive Z: (not on any other Windows).
inline bool links_can_be_made(const std::string& path) {
  return posix_host() || unix_form(path).has_value();
}

// A symbolic link made by the system's own "ln" on a POSIX host; under wine,
// which shows a Unix link as a reparse point, by the Unix "ln". True when
// the link is there afterwards (wine passes no Unix program's exit status
// on), also when it was there already: a death test's child runs the test
// again from the start.
inline bool make_symlink(const std::string& target, const std::string& link) {
  return run_unix_tool("ln", {"-s", target, link}, 1) && link_becomes(link, true);
}

// The links a test makes, removed as links when it ends: wine's own removal
// acts on what a Unix link leads to, so they go through the Unix "rm". (A
// death test's child ends without running this.)
class Test_links {
 public:
  Test_links() = default;
  Test_links(const Test_links&) = delete;
  Test_links& operator=(const Test_links&) = delete;
  ~Test_links() {
    // wine shows no link whose target is gone, so such a link cannot tell
    // when the Unix "rm" has removed it: the same Unix command then writes
    // a file beside it, which wine shows. Where the directory is gone, so
    // is the link.
    for (const std::string& link : links_) {
      if (!platform::files::is_directory(base::path::parent(link)).value_or(false)) continue;
      const std::string removed = link + ".removed";
      if (!run_unix_tool("sh", {"-c", "rm -f \"$1\"; : >\"$2\"", "sh", link, removed}, 3)) continue;
      comes_true([&] { return platform::files::exists(removed).value_or(false); });
      (void)platform::files::remove_file(removed);
    }
  }
  bool make(const std::string& target, const std::string& link) {
    links_.push_back(link);
    return make_symlink(target, link);
  }
  // One made where this object could not make it (in a death test's
  // child), removed with the others.
  void adopt(const std::string& link) { links_.push_back(link); }

 private:
  std::vector<std::string> links_;
};

}  // namespace installer_testing
