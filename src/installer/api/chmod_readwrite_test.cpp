#include "installer/api/chmod_readwrite.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "common/platform/files.hpp"
#include "installer_test_support.hpp"
#include "test_support.hpp"

namespace api = velq_install_api;

namespace {

const bool on_windows = base::host_style == base::PathStyle::windows;

unsigned mode_of(const std::string& path) { return *platform::files::permissions(path) & 0777; }

// What a test can see of a mode: all of it on POSIX; on Windows only a
// file's read-only attribute (the owner's write bit), directories having
// none.
std::optional<unsigned> visible(unsigned mode, bool directory) {
  if (!on_windows) return mode;
  if (directory) return std::nullopt;
  return mode & 0200;
}

class ChmodReadwrite : public ::testing::Test {
 protected:
  test_support::TempDir dir;
};

TEST_F(ChmodReadwrite, TheWalkChangesVisibleEntriesOnly) {
  struct Entry {
    const char* path;  // relative to the tree; a trailing "/" makes a directory
    unsigned before;
    unsigned after;
  };
  const Entry entries[] = {
      {"tree/bin/", 0500, 0700},         {"tree/bin/tool", 0400, 0600},
      {"tree/bin/writable", 0644, 0644}, {"tree/.git/", 0500, 0500},
      {"tree/.git/config", 0400, 0400},  {"tree/.profile", 0400, 0400},
      {"tree/share/doc", 0444, 0644},
  };
  // Innermost first, so that a read-only directory is made after its content.
  for (auto it = std::rbegin(entries); it != std::rend(entries); ++it) {
    const std::string p = dir / it->path;
    if (p.back() == '/' || p.back() == '\\')
      ASSERT_TRUE(platform::files::make_dirs(p));
    else
      test_support::write_file(p, "x", it->before);
  }
  for (auto it = std::rbegin(entries); it != std::rend(entries); ++it)
    ASSERT_TRUE(platform::files::set_permissions(dir / it->path, it->before));

  ASSERT_TRUE(api::chmod_plus_readwrite_dir("00000000", dir / "tree"));
  for (const Entry& e : entries) {
    const bool directory = std::string_view(e.path).ends_with('/');
    EXPECT_EQ(visible(mode_of(dir / e.path), directory), visible(e.after, directory)) << e.path;
  }
  ASSERT_TRUE(platform::files::set_permissions(dir / "tree/.git", 0700));
}

// A link to a read-only file outside the tree: following it would change a
// file the uninstallation does not own. (wine shows such a Unix link as the
// file itself.)
TEST_F(ChmodReadwrite, TheWalkStaysInTheTree) {
  test_support::write_file(dir / "outside", "o", 0400);
  ASSERT_TRUE(platform::files::set_permissions(dir / "outside", 0400));
  ASSERT_TRUE(platform::files::make_dirs(dir / "tree"));
  if (!installer_testing::links_can_be_made(dir / "tree"))
    GTEST_SKIP() << "no symbolic link can be made here";
  installer_testing::Test_links made;
  ASSERT_TRUE(made.make(dir / "outside", dir / "tree/link"));
  ASSERT_TRUE(api::chmod_plus_readwrite_dir("00000000", dir / "tree"));
  EXPECT_EQ(visible(mode_of(dir / "outside"), false), visible(0400, false));
}

TEST_F(ChmodReadwrite, AHiddenStartingDirectoryIsLeftAsItIs) {
  test_support::write_file(dir / ".cache/f", "x", 0400);
  ASSERT_TRUE(platform::files::set_permissions(dir / ".cache/f", 0400));
  ASSERT_TRUE(api::chmod_plus_readwrite_dir("00000000", dir / ".cache"));
  EXPECT_EQ(visible(mode_of(dir / ".cache/f"), false), visible(0400, false));
}

TEST_F(ChmodReadwrite, OnePathGainsOnlyTheOwnerBits) {
  test_support::write_file(dir / "f", "x", 0404);
  ASSERT_TRUE(platform::files::set_permissions(dir / "f", 0404));
  ASSERT_TRUE(api::chmod_plus_readwrite_path("00000000", dir / "f"));
  EXPECT_EQ(visible(mode_of(dir / "f"), false), visible(0604, false));
}

}  // namespace
