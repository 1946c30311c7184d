// What Windows alone has: the read-only attribute standing for the write
// bits, 8.3 short names, and the ProgramData known folder.
#ifdef _WIN32
#include "common/platform/win32_text.hpp"
#endif

#include <gtest/gtest.h>

#include "common/base/path.hpp"
#include "common/platform/files.hpp"
#include "common/platform/known_folder.hpp"
#include "common/platform/short_path.hpp"
#include "test_support.hpp"

namespace {

namespace files = platform::files;

const bool on_windows = base::host_style == base::PathStyle::windows;

TEST(FilesWin32, ReadOnlyAttributeStandsForTheWriteBits) {
  if (!on_windows)
    GTEST_SKIP() << "POSIX keeps every mode bit; the read-only attribute is Windows'";
  const std::string dir = test_support::scratch_dir();
  struct Case {
    std::string name;
    unsigned set;
    unsigned seen;
  };
  const Case cases[] = {
      {"plain.txt", 0644, 0666}, {"plain.txt", 0444, 0444}, {"plain.txt", 0600, 0666},
      {"tool.exe", 0755, 0777},  {"tool.exe", 0555, 0555},  {"script.CMD", 0400, 0555},
  };
  for (const auto& c : cases) {
    const std::string path = base::path::join(dir, c.name);
    if (!files::exists(path).value()) {
      ASSERT_TRUE(files::write_atomic(path, "x"));
    }
    ASSERT_TRUE(files::set_permissions(path, c.set)) << c.name;
    EXPECT_EQ(files::permissions(path).value_or(0), c.seen) << c.name << " " << c.set;
  }
  // Directories have no read-only meaning and stay usable.
  ASSERT_TRUE(files::set_permissions(dir, 0500));
  EXPECT_EQ(files::permissions(dir).value_or(0), 0777u);
}

TEST(FilesWin32, ReadOnlyFilesDoNotStopRemoval) {
  if (!on_windows) GTEST_SKIP() << "the read-only attribute is Windows'";
  const std::string dir = base::path::join(test_support::scratch_dir(), "tree");
  const std::string file = base::path::join(dir, "sub/locked.txt");
  ASSERT_TRUE(files::make_dirs(base::path::parent(file)));
  ASSERT_TRUE(files::write_atomic(file, "old"));
  ASSERT_TRUE(files::set_permissions(file, 0444));
  ASSERT_TRUE(files::write_atomic(base::path::join(dir, "other.txt"), "x"));
  ASSERT_TRUE(files::remove_tree(dir));
  EXPECT_FALSE(files::exists(dir).value_or(true));
}

TEST(FilesWin32, RemoveTreeRefusesRoots) {
  if (!on_windows) GTEST_SKIP() << "Windows roots carry a drive letter";
  for (std::string root : {"C:\\", "C:/", "\\"}) {
    auto removed = files::remove_tree(root);
    EXPECT_FALSE(removed) << root;
  }
}

TEST(FilesWin32, RemoveTreeRemovesLinksNotWhatTheyName) {
#ifdef _WIN32
  const std::string dir = test_support::scratch_dir();
  const std::string target = base::path::join(dir, "target");
  const std::string kept = base::path::join(target, "kept.txt");
  const std::string tree = base::path::join(dir, "tree");
  ASSERT_TRUE(files::make_dirs(target));
  ASSERT_TRUE(files::make_dirs(tree));
  ASSERT_TRUE(files::write_atomic(kept, "kept"));
  struct Case {
    std::string link;
    std::string to;
    DWORD flags;
  };
  const Case cases[] = {
      {base::path::join(tree, "dir-link"), target, SYMBOLIC_LINK_FLAG_DIRECTORY},
      {base::path::join(tree, "file-link"), kept, 0},
  };
  for (const auto& c : cases) {
    CreateSymbolicLinkW(platform::win32::to_wide(c.link).c_str(),
                        platform::win32::to_wide(c.to).c_str(),
                        c.flags | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    if (!files::is_symlink(c.link).value_or(false))
      GTEST_SKIP() << "this system made no symbolic link (wine does not; Windows needs developer "
                      "mode or administrator rights)";
  }
  ASSERT_TRUE(files::remove_tree(tree));
  EXPECT_FALSE(files::exists(tree).value_or(true));
  EXPECT_EQ(files::read(kept).value_or("(unreadable)"), "kept");
#else
  GTEST_SKIP() << "Windows reparse points; the POSIX twin's links are tested in files_test.cpp";
#endif
}

TEST(ShortPathWin32, NamesTheSameDirectoryWithoutSpaces) {
  if (!on_windows) GTEST_SKIP() << "POSIX paths have no short form";
  const std::string dir = base::path::join(test_support::scratch_dir(), "a long directory name");
  ASSERT_TRUE(files::make_dirs(dir));
  ASSERT_TRUE(files::write_atomic(base::path::join(dir, "marker.txt"), "found"));
  auto short_form = platform::short_path(dir);
  ASSERT_TRUE(short_form) << short_form.error().message;
  EXPECT_EQ(base::path::basename(*short_form).find(' '), std::string::npos) << *short_form;
  EXPECT_EQ(files::read(base::path::join(*short_form, "marker.txt")).value_or("(unreadable)"),
            "found");

  auto missing = platform::short_path(base::path::join(dir, "missing"));
  EXPECT_FALSE(missing);
}

TEST(KnownFolderWin32, ProgramDataIsAnExistingDirectory) {
  if (!on_windows) GTEST_SKIP() << "POSIX has no known-folder service";
  auto folder = platform::known_folder::program_data();
  ASSERT_TRUE(folder) << folder.error().message;
  EXPECT_TRUE(base::path::is_absolute(*folder)) << *folder;
  EXPECT_TRUE(files::is_directory(*folder).value_or(false)) << *folder;
}

}  // namespace
