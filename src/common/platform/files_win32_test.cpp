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
#include "installer_test_support.hpp"
#include "test_support.hpp"

namespace {

namespace files = platform::files;

// A value rather than a macro, so most bodies here compile on every host and skip themselves at
// run time; a body that names Windows API types still needs the preprocessor.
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
  // Rows run in order on the same files, so plain.txt goes writable, read-only, writable again.
  // Only the 0200 bit of the mode counts: 0600 has it, clears the attribute and reads back as 0444
  // | 0222 = 0666. 0400 lacks it, and script.CMD gains 0111 because the extension is compared in
  // lower case, which gives 0555.
  const Case cases[] = {
      {"plain.txt", 0644, 0666}, {"plain.txt", 0444, 0444}, {"plain.txt", 0600, 0666},
      {"tool.exe", 0755, 0777},  {"tool.exe", 0555, 0555},  {"script.CMD", 0400, 0555},
  };
  for (const auto& c : cases) {
    const std::string path = base::path::join(dir, c.name);
    // Created at the first row of its name only: a later row must start from the attribute the row
    // before it left, which a newly written file would not carry.
    if (!files::exists(path).value()) {
      ASSERT_TRUE(files::write_atomic(path, "x"));
    }
    ASSERT_TRUE(files::set_permissions(path, c.set)) << c.name;
    EXPECT_EQ(files::permissions(path).value_or(0), c.seen) << c.name << " " << c.set;
  }
  // Directories have no read-only meaning and stay usable.
  ASSERT_TRUE(files::set_permissions(dir, 0500));
  // 0500 lacks the owner's write bit, yet set_permissions returns early for a directory, so the
  // result is still 0444 | 0222 | 0111.
  EXPECT_EQ(files::permissions(dir).value_or(0), 0777u);
}

TEST(FilesWin32, ReadOnlyFilesDoNotStopRemoval) {
  if (!on_windows) GTEST_SKIP() << "the read-only attribute is Windows'";
  const std::string dir = base::path::join(test_support::scratch_dir(), "tree");
  // One level below the tree's top, so the attribute has to reach remove_one through the listing
  // of a nested directory.
  const std::string file = base::path::join(dir, "sub/locked.txt");
  ASSERT_TRUE(files::make_dirs(base::path::parent(file)));
  ASSERT_TRUE(files::write_atomic(file, "old"));
  // Makes the first DeleteFileW fail with access denied; remove_one then clears the attribute and
  // tries once more.
  ASSERT_TRUE(files::set_permissions(file, 0444));
  ASSERT_TRUE(files::write_atomic(base::path::join(dir, "other.txt"), "x"));
  ASSERT_TRUE(files::remove_tree(dir));
  EXPECT_FALSE(files::exists(dir).value_or(true));
}

TEST(FilesWin32, RemoveTreeRefusesRoots) {
  if (!on_windows) GTEST_SKIP() << "Windows roots carry a drive letter";
  // Each of these has an empty last segment, and remove_tree refuses on that alone, before it
  // reads attributes or deletes anything.
  for (std::string root : {"C:\\", "C:/", "\\"}) {
    auto removed = files::remove_tree(root);
    EXPECT_FALSE(removed) << root;
  }
}

TEST(FilesWin32, RemoveTreeRemovesLinksNotWhatTheyName) {
#ifdef _WIN32
  const std::string dir = test_support::scratch_dir();
  const std::string target = base::path::join(dir, "target");
  // The target stands beside the tree, not inside it, so this file can only disappear if removal
  // follows a link.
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
  // Windows fixes the kind of a link when it is made, so the link to a directory needs its own
  // flag.
  const Case cases[] = {
      {base::path::join(tree, "dir-link"), target, SYMBOLIC_LINK_FLAG_DIRECTORY},
      {base::path::join(tree, "file-link"), kept, 0},
  };
  for (const auto& c : cases) {
    CreateSymbolicLinkW(platform::win32::to_wide(c.link).c_str(),
                        platform::win32::to_wide(c.to).c_str(),
                        c.flags | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    // Asks for the outcome instead of the call's result: whatever kept the link from being made,
    // the test is skipped.
    if (!files::is_symlink(c.link).value_or(false))
      GTEST_SKIP() << "this system made no symbolic link (wine does not; Windows needs developer "
                      "mode or administrator rights)";
  }
  // Both entries are listed with the reparse attribute, which remove_tree_with tests before the
  // directory attribute; otherwise it would list dir-link and delete kept.txt through it.
  ASSERT_TRUE(files::remove_tree(tree));
  EXPECT_FALSE(files::exists(tree).value_or(true));
  EXPECT_EQ(files::read(kept).value_or("(unreadable)"), "kept");
#else
  GTEST_SKIP() << "Windows reparse points; the POSIX twin's links are tested in files_test.cpp";
#endif
}

// wine shows a Unix link to a file as that file, and opens what a Unix
// link leads to even when the link itself is asked for; through such a
// link it would delete what it leads to. The link is found all the same,
// and its removal fails at it: nothing it leads to is removed, not even an
// empty directory.
TEST(FilesWin32, ALinkTheSystemCannotRemoveAsALinkStopsTheRemoval) {
  if (!on_windows) GTEST_SKIP() << "Windows' view of links; the POSIX twin's are in files_test.cpp";
  const std::string dir = test_support::scratch_dir();
  const std::string outside = base::path::join(dir, "outside");
  const std::string kept = base::path::join(outside, "kept.txt");
  const std::string empty = base::path::join(outside, "empty");
  const std::string tree = base::path::join(dir, "tree");
  ASSERT_TRUE(files::make_dirs(empty));
  ASSERT_TRUE(files::make_dirs(tree));
  ASSERT_TRUE(files::write_atomic(kept, "kept"));
  ASSERT_TRUE(files::write_atomic(base::path::join(tree, "plain.txt"), "ours"));
  struct Case {
    const char* name;
    std::string to;
  };
  // The file link is found by comparing where it resolves with where it stands, the directory
  // links by their reparse attribute. The empty target matters: RemoveDirectoryW through a link
  // would fail on the filled directory anyway, but would succeed on this one.
  const Case cases[] = {{"file-link", kept}, {"dir-link", outside}, {"empty-dir-link", empty}};
  if (!installer_testing::links_can_be_made(tree))
    GTEST_SKIP() << "no Unix link can be made here (the system is not wine)";
  installer_testing::Test_links made;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string link = base::path::join(tree, c.name);
    ASSERT_TRUE(made.make(c.to, link));
    EXPECT_TRUE(files::is_symlink(link).value_or(false));
    // Has to fail in open_link_itself, whose first open asks for attributes only, so no handle
    // with delete access is ever made.
    const auto removed = files::remove_tree(link);
    ASSERT_FALSE(removed);
    EXPECT_NE(removed.error().message.find(link), std::string::npos) << removed.error().message;
    // Reaches the same refusal through remove_tree_with; a directory link passes the earlier
    // directory check because of its reparse attribute.
    EXPECT_FALSE(files::remove_file(link));
    EXPECT_TRUE(files::is_symlink(link).value_or(false));
  }
  // The counterpart: an ordinary file resolves to its own place and must not be taken for a link.
  EXPECT_FALSE(files::is_symlink(base::path::join(tree, "plain.txt")).value_or(true));
  // Removal stops at the first entry that fails, so whether plain.txt is already gone depends on
  // the listing order and is not checked.
  EXPECT_FALSE(files::remove_tree(tree));
  EXPECT_EQ(files::read(kept).value_or("(unreadable)"), "kept");
  EXPECT_TRUE(files::is_directory(empty).value_or(false));
}

TEST(ShortPathWin32, NamesTheSameDirectoryWithoutSpaces) {
  if (!on_windows) GTEST_SKIP() << "POSIX paths have no short form";
  const std::string dir = base::path::join(test_support::scratch_dir(), "a long directory name");
  ASSERT_TRUE(files::make_dirs(dir));
  ASSERT_TRUE(files::write_atomic(base::path::join(dir, "marker.txt"), "found"));
  auto short_form = platform::short_path(dir);
  ASSERT_TRUE(short_form) << short_form.error().message;
  EXPECT_EQ(base::path::basename(*short_form).find(' '), std::string::npos) << *short_form;
  // Reading the marker through the short form shows that it names the same directory, not merely a
  // name without spaces.
  EXPECT_EQ(files::read(base::path::join(*short_form, "marker.txt")).value_or("(unreadable)"),
            "found");

  // A path with nothing behind it has to give an error, not the long path back.
  auto missing = platform::short_path(base::path::join(dir, "missing"));
  EXPECT_FALSE(missing);
}

TEST(KnownFolderWin32, ProgramDataIsAnExistingDirectory) {
  if (!on_windows) GTEST_SKIP() << "POSIX has no known-folder service";
  // The folder differs between machines, so its properties are checked instead of a fixed path.
  auto folder = platform::known_folder::program_data();
  ASSERT_TRUE(folder) << folder.error().message;
  EXPECT_TRUE(base::path::is_absolute(*folder)) << *folder;
  EXPECT_TRUE(files::is_directory(*folder).value_or(false)) << *folder;
}

}  // namespace
