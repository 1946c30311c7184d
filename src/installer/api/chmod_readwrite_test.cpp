#include "installer/api/chmod_readwrite.hpp"

#include <gtest/gtest.h>

#include "installer/api/installer_test_support.hpp"
#include "common/platform/files.hpp"
#include "test_support.hpp"

namespace api = velq_install_api;

namespace {

unsigned mode_of(const std::string& path) { return *platform::files::permissions(path) & 0777; }

class ChmodReadwrite : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!installer_testing::posix_host())
      GTEST_SKIP() << "permission bits are POSIX modes only on a POSIX host";
  }
  test_support::TempDir dir;
};

TEST_F(ChmodReadwrite, TheWalkChangesVisibleEntriesOnlyAndStaysInTheTree) {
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
    if (p.back() == '/')
      ASSERT_TRUE(platform::files::make_dirs(p));
    else
      test_support::write_file(p, "x", it->before);
  }
  for (auto it = std::rbegin(entries); it != std::rend(entries); ++it)
    ASSERT_TRUE(platform::files::set_permissions(dir / it->path, it->before));
  // A link to a read-only file outside the tree: following it would change
  // a file the uninstallation does not own.
  test_support::write_file(dir / "outside", "o", 0400);
  ASSERT_TRUE(platform::files::set_permissions(dir / "outside", 0400));
  ASSERT_TRUE(installer_testing::make_symlink(dir / "outside", dir / "tree/link"));

  ASSERT_TRUE(api::chmod_plus_readwrite_dir("00000000", dir / "tree"));
  for (const Entry& e : entries) EXPECT_EQ(mode_of(dir / e.path), e.after) << e.path;
  EXPECT_EQ(mode_of(dir / "outside"), 0400u);
  ASSERT_TRUE(platform::files::set_permissions(dir / "tree/.git", 0700));
}

TEST_F(ChmodReadwrite, AHiddenStartingDirectoryIsLeftAsItIs) {
  test_support::write_file(dir / ".cache/f", "x", 0400);
  ASSERT_TRUE(platform::files::set_permissions(dir / ".cache/f", 0400));
  ASSERT_TRUE(api::chmod_plus_readwrite_dir("00000000", dir / ".cache"));
  EXPECT_EQ(mode_of(dir / ".cache/f"), 0400u);
}

TEST_F(ChmodReadwrite, OnePathGainsOnlyTheOwnerBits) {
  test_support::write_file(dir / "f", "x", 0404);
  ASSERT_TRUE(platform::files::set_permissions(dir / "f", 0404));
  ASSERT_TRUE(api::chmod_plus_readwrite_path("00000000", dir / "f"));
  EXPECT_EQ(mode_of(dir / "f"), 0604u);
}

}  // namespace
