/*
 * Checks how temporary names are filled in, that entries are created exclusively and with private
 * modes, and when they are removed. Most tests work in a new scratch directory and switch off
 * removal at exit, so they can examine what was made. The death tests leave removal on and let a
 * forked process exit, then look at the directory from the parent.
 */
#include "common/platform/temp.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdlib>
#include <regex>

#include <gtest/gtest.h>

#include "common/base/path.hpp"
#include "common/platform/cleanup.hpp"
#include "common/platform/env.hpp"
#include "common/platform/files.hpp"
#include "test_support.hpp"

namespace {

namespace files = platform::files;
namespace temp = platform::temp;
using test_support::scratch_dir;

bool on_windows() { return base::host_style == base::PathStyle::windows; }

// An unreadable directory gives a placeholder name, so it cannot pass for an empty one in the
// tests that expect nothing left.
std::vector<std::string> names_in(const std::string& dir) {
  return files::list_dir(dir).value_or(std::vector<std::string>{"(unreadable)"});
}

TEST(Temp, FillPattern) {
  struct Case {
    std::string pattern;
    // A regular expression that must match the whole result, so stray text before or after the
    // digits fails.
    std::string shape;
  };
  const Case cases[] = {
      {"withvelq-%s", "withvelq-[0-9a-f]{6}"},
      {"%s", "[0-9a-f]{6}"},
      {"delpath_%s.bat", "delpath_[0-9a-f]{6}\\.bat"},
      // Only the first "%s" is replaced.
      {"a-%s-%s", "a-[0-9a-f]{6}-%s"},
      {"fixed", "fixed"},
  };
  for (const auto& c : cases) {
    std::string filled = temp::fill_pattern(c.pattern);
    EXPECT_TRUE(std::regex_match(filled, std::regex(c.shape))) << c.pattern << " -> " << filled;
  }
  // Only the first "%s" is filled in, so the two names differ by six digits and would agree by
  // chance once in 16777216 times.
  EXPECT_NE(temp::fill_pattern("%s%s%s"), temp::fill_pattern("%s%s%s"));
}

#ifndef _WIN32
TEST(Temp, MakeDirIsPrivateWhateverTheUmask) {
  std::string dir = scratch_dir();
  // The mask 0277 also takes the owner's write bit: mkdir alone would leave 0700 as 0500, so this
  // row passes only if the mode is set again afterwards.
  for (mode_t mask : {0000, 0022, 0077, 0277}) {
    // The umask belongs to the whole process. It is put back before the first assertion, because a
    // failed ASSERT returns at once and would leave it changed for later tests.
    mode_t old = ::umask(mask);
    auto made = temp::make_dir("velq-test-%s", dir, false);
    ::umask(old);
    ASSERT_TRUE(made) << made.error().message;
    EXPECT_TRUE(std::regex_match(base::path::basename(*made), std::regex("velq-test-[0-9a-f]{6}")));
    EXPECT_EQ(base::path::parent(*made), dir + "/");
    EXPECT_EQ(files::permissions(*made), base::Result<unsigned>(0700)) << "umask " << mask;
  }
}
#else
TEST(Temp, MakeDirIsPrivateWhateverTheUmask) { GTEST_SKIP() << "POSIX modes and umask"; }
#endif

TEST(Temp, MakeFileIsNewEmptyAndPrivate) {
  std::string dir = scratch_dir();
  auto made = temp::make_file("velq-test-%s.tmp", dir, false);
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(files::read(*made), base::Result<std::string>(""));
  if (!on_windows()) {
    EXPECT_EQ(files::permissions(*made), base::Result<unsigned>(0600));
  }
}

TEST(Temp, CreationIsExclusive) {
  std::string dir = scratch_dir();
  // Without "%s" the name cannot change, so the second creation must fail
  // rather than reuse what is there.
  ASSERT_TRUE(temp::make_dir("fixed-dir", dir, false));
  ASSERT_TRUE(files::write_atomic(base::path::join(dir, "fixed-file"), "mine"));
  auto again = temp::make_dir("fixed-dir", dir, false);
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().message.find("fixed-dir"), std::string::npos) << again.error().message;
  EXPECT_FALSE(temp::make_file("fixed-file", dir, false));
  // The refused creation must not have emptied the file that was there.
  EXPECT_EQ(files::read(base::path::join(dir, "fixed-file")), base::Result<std::string>("mine"));
}

TEST(Temp, BadPatternsAndDirectoriesAreErrors) {
  std::string dir = scratch_dir();
  EXPECT_FALSE(temp::make_dir("", dir, false));
  EXPECT_FALSE(temp::make_dir("sub/x-%s", dir, false));
  // The length of 6 keeps the NUL and the "y" after it in the pattern; a plain literal would end
  // at a valid "x-%s".
  EXPECT_FALSE(temp::make_dir(std::string("x-%s\0y", 6), dir, false));
  // A missing parent directory is not created on the way, and the error has to name it.
  auto missing = temp::make_dir("x-%s", base::path::join(dir, "missing"), false);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find(base::path::join(dir, "missing")), std::string::npos);
  // None of the refused calls may leave an entry behind.
  EXPECT_EQ(names_in(dir), std::vector<std::string>{});
}

TEST(Temp, DefaultDirIsReadAtStart) {
  if (on_windows()) GTEST_SKIP() << "Windows takes TEMP, checked by its own build";
  std::string at_start = temp::default_dir();
  {
    // POSIX reads TMPDIR while the program starts, so this later value must have no effect.
    test_support::Scoped_env changed("TMPDIR", "/changed/later");
    EXPECT_EQ(temp::default_dir(), at_start);
  }
  EXPECT_FALSE(at_start.empty());
}

// The registry removes what was registered, unless it was forgotten, when
// the process exits normally.
TEST(TempDeathTest, RegisteredPathsGoAtExit) {
  if (on_windows())
    GTEST_SKIP() << "a death test on Windows runs the whole test again in a new process";
  std::string dir = scratch_dir();
  // The block runs in a forked process, whose normal exit triggers the removal. `d` holds two
  // files by then, so removal has to cope with a directory that is not empty. Codes 3 and 4 tell a
  // failed setup from a failed removal.
  EXPECT_EXIT(
      {
        auto d = temp::make_dir("gone-%s", dir);
        auto f = temp::make_file("gone-%s", dir);
        auto inner = temp::make_file("inner-%s", d.value_or(dir));
        auto kept = temp::make_dir("kept-%s", dir);
        if (!d || !f || !inner || !kept) std::exit(3);
        if (!files::write_atomic(*d + "/content", "x")) std::exit(4);
        platform::cleanup::forget(*kept);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  auto left = names_in(dir);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].starts_with("kept-")) << left[0];
}

TEST(TempDeathTest, AForkedChildLeavesItsParentsPaths) {
  if (on_windows()) GTEST_SKIP() << "Windows has no fork: a death test runs a new process";
  std::string dir = scratch_dir();
  auto mine = temp::make_dir("parent-%s", dir);
  ASSERT_TRUE(mine);
  // The forked process inherits the list that holds `mine` and exits normally, yet must remove
  // nothing: the directory belongs to the parent, which still uses it.
  EXPECT_EXIT(std::exit(0), ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(files::is_directory(*mine).value_or(false));
}

}  // namespace
