/*
 * Checks the search, walk, copy, touch and long-path operations in two ways. The pure helpers in
 * detail run over tables that name a path style per row, the search there being fed an in-memory
 * set of files. The other tests build real trees in a temporary directory owned by the fixture,
 * call the public functions and then read the tree back. Error texts are mostly compared in full,
 * so rewording a message means changing the expectation here too.
 */
#include "installer/box/ombrixbox.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "common/platform/files.hpp"
#include "installer_test_support.hpp"
#include "test_support.hpp"

namespace box = ombrixbox;
using base::PathStyle;
using box::path_attribute;

namespace {

// find_up over an imagined file system: the files that exist, and the
// directories the search looked into.
struct Imagined {
  // Matched as exact strings, so a row's file is found only if the search joins directory and
  // basename to precisely this spelling, separators included.
  std::set<std::string> files;
  // In order of examination, each with its trailing separator, as parent() returns it.
  std::vector<std::string> examined;
  // The returned function keeps a pointer to this object, so the object must stay in place and
  // outlive the search that uses it.
  std::function<base::Result<bool>(const std::string&)> predicate(PathStyle style) {
    return [this, style](const std::string& candidate) -> base::Result<bool> {
      const std::string dir = base::path::parent(candidate, style);
      // With several basenames one directory is asked about repeatedly: "/x/y/.archivetree" and
      // "/x/y/second" both have the parent "/x/y/", which is recorded once.
      if (examined.empty() || examined.back() != dir) examined.push_back(dir);
      return files.contains(candidate);
    };
  }
};

// Comparing the directories examined as well as the result catches a search that finds the right
// file but looks too far, or in the wrong order.
TEST(FindUp, SearchTable) {
  struct Row {
    const char* name;
    PathStyle style;
    std::string start;
    std::vector<std::string> basenames;
    int max_levels;
    std::set<std::string> files;
    std::optional<std::string> found;
    // Stays empty when the predicate is not called at all, which is the case for zero levels and
    // for an empty list of basenames.
    std::vector<std::string> examined;
  };
  const auto w = PathStyle::windows;
  const auto p = PathStyle::posix;
  const std::vector<std::string> archive{".archivetree"};
  // A start without a trailing separator, "/x/y", is examined as "/x/y/". The relative start "./"
  // has no named parent to drop, so the climb goes on by adding "..": "../", then "../../".
  const Row rows[] = {
      {"two levels up",
       w,
       "C:\\a\\b\\c\\",
       archive,
       3,
       {"C:\\a\\.archivetree"},
       "C:\\a\\.archivetree",
       {"C:\\a\\b\\c\\", "C:\\a\\b\\", "C:\\a\\"}},
      {"a root is never examined",
       w,
       "C:\\a\\b\\",
       archive,
       3,
       {"C:\\.archivetree"},
       std::nullopt,
       {"C:\\a\\b\\", "C:\\a\\"}},
      {"not three levels up",
       w,
       "C:\\a\\b\\c\\d\\",
       archive,
       3,
       {"C:\\a\\.archivetree"},
       std::nullopt,
       {"C:\\a\\b\\c\\d\\", "C:\\a\\b\\c\\", "C:\\a\\b\\"}},
      {"default levels below a drive root",
       w,
       "C:\\a\\",
       archive,
       20,
       {},
       std::nullopt,
       {"C:\\a\\"}},
      {"no levels", w, "C:\\a\\", archive, 0, {"C:\\a\\.archivetree"}, std::nullopt, {}},
      {"in the start directory",
       p,
       "/x/y",
       archive,
       3,
       {"/x/y/.archivetree"},
       "/x/y/.archivetree",
       {"/x/y/"}},
      {"one level up",
       p,
       "/x/y/",
       archive,
       3,
       {"/x/.archivetree"},
       "/x/.archivetree",
       {"/x/y/", "/x/"}},
      {"an earlier basename wins in a nearer directory only",
       p,
       "/x/y/",
       {".archivetree", "second"},
       3,
       {"/x/y/second", "/x/.archivetree"},
       "/x/y/second",
       {"/x/y/"}},
      {"no basenames", p, "/x/y/", {}, 3, {"/x/y/a"}, std::nullopt, {}},
      {"relative start climbs with ..",
       p,
       "./",
       archive,
       3,
       {"../../.archivetree"},
       "../../.archivetree",
       {"./", "../", "../../"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new object per row, so the directories recorded for one row do not leak into the next.
    Imagined fs{row.files, {}};
    const auto found = box::detail::find_up_with(row.start, row.basenames, row.max_levels,
                                                 fs.predicate(row.style), row.style);
    // Finding nothing is a success that holds nullopt; an error here would mean that the search
    // itself failed.
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_EQ(*found, row.found);
    EXPECT_EQ(fs.examined, row.examined);
  }
}

// The start directory is not expected to exist, yet the complaint is about the basenames, so they
// must be checked before the disk is consulted.
TEST(FindUp, BadBasenamesAreRefusedFirst) {
  struct Row {
    std::vector<std::string> basenames;
    std::string message;
  };
  // Both rows hold an empty name and one with a separator; the one that comes first in the list
  // decides the message. The first message lists all the names joined by "; ", so the empty one
  // shows as nothing between two semicolons, while the second quotes just the offender.
  const Row rows[] = {
      {{"ok", "", "a/b"},
       "No basename can be empty. The find-up search was given the following basenames: [ok; ; "
       "a/b]"},
      {{"ok", "a/b", ""},
       "Basenames cannot have directory separators. The find-up search was given the invalid "
       "basename: a/b"},
  };
  for (const Row& row : rows) {
    const auto found = box::find_up("/nonexistent-start", row.basenames);
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().message, row.message);
  }
}

class BoxOnDisk : public ::testing::Test {
 protected:
  // GoogleTest constructs the fixture anew for each test, so no test sees another's files.
  test_support::TempDir dir;
};

// With three levels the search covers l3, l2 and l1. The file placed directly in the temporary
// directory would be the fourth level, hence the last row expects nothing.
TEST_F(BoxOnDisk, FindUpOnARealTree) {
  const std::string start = dir / "l1/l2/l3";
  ASSERT_TRUE(platform::files::make_dirs(start));
  // A directory named like the file does not count.
  ASSERT_TRUE(platform::files::make_dirs(dir / "l1/l2/l3/.archivetree"));
  struct Row {
    const char* file;  // the file made for this row, relative to dir
    bool found;
  };
  const Row rows[] = {
      {"l1/l2/l3/x", false},
      {"l1/l2/.archivetree", true},
      {"l1/.archivetree", true},
      {".archivetree", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    const std::string file = dir / row.file;
    test_support::write_file(file, "");
    // The directory named .archivetree stays in l3 for all rows, so the search has to pass over it
    // and go on climbing.
    const auto found = box::find_up(start, {".archivetree"}, 3);
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_EQ(found->has_value(), row.found);
    if (row.found) {
      // Both sides are normalized so that the comparison is about the place and not about how the
      // path is spelled.
      EXPECT_EQ(base::path::normalize(**found), base::path::normalize(file));
    }
    // Each row must see only its own file: one left in l1 would make the last row find something.
    ASSERT_TRUE(platform::files::remove_file(file));
  }
  // A start directory that does not exist is an error, unlike a search that ends without a match.
  const auto missing = box::find_up(dir / "missing", {".archivetree"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, dir / "missing" + ": No such directory");
  test_support::write_file(dir / "plain", "");
  const auto not_dir =
      box::find_up(dir / "plain", {".archivetree"}, 3, [](std::string m) { return "[err] " + m; });
  ASSERT_FALSE(not_dir);
  // The err function receives the complete message, path included, so its prefix lands in front of
  // everything. The operator / binds tighter than +, so the path is joined before the texts are
  // added.
  EXPECT_EQ(not_dir.error().message, "[err] " + dir / "plain" + ": Not a directory");
}

// One callback call flattened to comparable values. The word before the path in node keeps a file
// and a directory of the same name apart.
struct Visit {
  int depth;
  box::Path_attributes attributes;
  std::string node;  // "root", "file <path>" or "dir <path>"
  bool operator==(const Visit&) const = default;
};

// GoogleTest finds this through the argument's namespace and uses it to print mismatching visits
// readably; it must stay in the same namespace as Visit.
void PrintTo(const Visit& v, std::ostream* os) {
  *os << v.depth << " " << v.node << " first=" << v.attributes.contains(path_attribute::First_entry)
      << " last=" << v.attributes.contains(path_attribute::Last_entry);
}

// Uses EXPECT_TRUE because the ASSERT macros return without a value and cannot stand in a function
// returning a vector. After a failed walk the caller gets the visits made so far.
std::vector<Visit> walk(const std::string& from, int depth_limit) {
  std::vector<Visit> visits;
  const auto walked = box::walk_down(
      from,
      [&](int depth, const box::Path_attributes& a,
          const box::walk_node& node) -> base::Result<void> {
        // Root carries no path, so it is the text left when neither get_if below matches.
        std::string text = "root";
        if (const auto* f = std::get_if<box::File>(&node)) text = "file " + f->path;
        if (const auto* d = std::get_if<box::Directory>(&node)) text = "dir " + d->path;
        visits.push_back({depth, a, text});
        return {};
      },
      depth_limit);
  EXPECT_TRUE(walked) << walked.error().message;
  return visits;
}

// The hidden names are there to show that they are dropped before first and last are decided: "a"
// is First_entry although ".hidden" sorts ahead of it, and "only" is both first and last in sub
// although .git lies beside it.
TEST_F(BoxOnDisk, WalkDownOrderTable) {
  for (const char* f : {"b", ".hidden", "a", "sub/only", "sub/.git/x", "z/deep/f"})
    test_support::write_file(dir / f, "");
  const box::Path_attributes none;
  const box::Path_attributes first{path_attribute::First_entry};
  const box::Path_attributes last{path_attribute::Last_entry};
  const box::Path_attributes both{path_attribute::First_entry, path_attribute::Last_entry};
  // Walked paths are joined with the host's separator, so the expected ones cannot contain a fixed
  // slash.
  const std::string sep(1, base::path::dir_sep());
  struct Row {
    std::string from;
    int depth_limit;
    std::vector<Visit> visits;
  };
  // At limit 1 the directory z is reported but not opened; at 3 the walk reaches z, deep and f at
  // depths 1, 2 and 3. Starting at a plain file gives the root visit alone, whatever the limit.
  const Row rows[] = {
      {dir.path(), 0, {{0, none, "root"}}},
      {dir.path(),
       1,
       {{0, none, "root"},
        {1, first, "file a"},
        {1, none, "file b"},
        {1, none, "dir sub"},
        {1, last, "dir z"}}},
      {dir.path(),
       3,
       {{0, none, "root"},
        {1, first, "file a"},
        {1, none, "file b"},
        {1, none, "dir sub"},
        {2, both, "file sub" + sep + "only"},
        {1, last, "dir z"},
        {2, both, "dir z" + sep + "deep"},
        {3, both, "file z" + sep + "deep" + sep + "f"}}},
      {dir / "a", 5, {{0, none, "root"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.depth_limit);
    EXPECT_EQ(walk(row.from, row.depth_limit), row.visits);
  }
}

TEST_F(BoxOnDisk, WalkDownStopsAtTheFirstError) {
  for (const char* f : {"a", "b", "c"}) test_support::write_file(dir / f, "");
  int calls = 0;
  const auto walked = box::walk_down(
      dir.path(),
      [&](int, const box::Path_attributes&, const box::walk_node& node) -> base::Result<void> {
        ++calls;
        // The root visit is not a File, so f is null there and has to be tested before its path is
        // read.
        if (const auto* f = std::get_if<box::File>(&node); f && f->path == "b")
          return base::fail("stop at b");
        return {};
      },
      1, [](std::string m) { return "walk: " + m; });
  ASSERT_FALSE(walked);
  // The err function is applied to the callback's own error too, not just to those the walk
  // raises.
  EXPECT_EQ(walked.error().message, "walk: stop at b");
  // Root, a and b; the error at b keeps the walk from reaching c.
  EXPECT_EQ(calls, 3);
  // The callback is empty, and calling an empty std::function throws, so the missing path must be
  // detected before the root visit.
  const auto missing = box::walk_down(dir / "none", {}, 1);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, dir / "none" + ": No such path");
}

TEST_F(BoxOnDisk, CopyFileReplacesReadOnlyDestinationsAndMakesParents) {
  test_support::write_file(dir / "src/tool", "new content", 0750);
  // Sets the exact bits, whatever became of the mode passed to write_file, because the copy is
  // compared with them below.
  ASSERT_TRUE(platform::files::set_permissions(dir / "src/tool", 0750));
  test_support::write_file(dir / "dst/tool", "old", 0444);
  ASSERT_TRUE(platform::files::set_permissions(dir / "dst/tool", 0444));
  // No mode is given, so the result must carry the source's 0750 and not the 0444 of the file it
  // replaces.
  ASSERT_TRUE(box::copy_file(dir / "src/tool", dir / "dst/tool"));
  EXPECT_EQ(test_support::read_file(dir / "dst/tool"), "new content");
  if (installer_testing::posix_host()) {
    EXPECT_EQ(*platform::files::permissions(dir / "dst/tool") & 0777, 0750u);
  }

  box::Copy_options options;
  options.mode = 0600;
  // Smaller than the 11 bytes of "new content", so the copy has to loop: pieces of 3, 3, 3 and 2
  // bytes, the last one short.
  options.buffer_size = 3;
  // Receives the last segment alone, so new/deeper/tool becomes new/deeper/tool.exe and the
  // directories keep their names.
  options.rewrite_basename = [](const std::string& name) { return name + ".exe"; };
  ASSERT_TRUE(box::copy_file(dir / "src/tool", dir / "new/deeper/tool", options));
  EXPECT_EQ(test_support::read_file(dir / "new/deeper/tool.exe"), "new content");
  if (installer_testing::posix_host()) {
    EXPECT_EQ(*platform::files::permissions(dir / "new/deeper/tool.exe") & 0777, 0600u);
  }
}

TEST_F(BoxOnDisk, CopyFileErrors) {
  ASSERT_TRUE(platform::files::make_dirs(dir / "a-dir"));
  struct Row {
    std::string src;
    std::string message;
  };
  // A missing source and one of the wrong kind have different messages, and both name the source
  // rather than the destination.
  const Row rows[] = {
      {dir / "missing", dir / "missing" + ": No such file"},
      {dir / "a-dir", dir / "a-dir" + ": Not a file"},
  };
  for (const Row& row : rows) {
    const auto copied = box::copy_file(row.src, dir / "out");
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().message, row.message);
  }
}

TEST_F(BoxOnDisk, AFailedCopyLeavesTheDestinationAsItWas) {
  // A regular file whose reading fails at once.
  const std::string unreadable = "/proc/self/mem";
  // The host test comes first, so the path is queried on POSIX hosts alone; one without this file
  // skips as well.
  if (!installer_testing::posix_host() || !*platform::files::is_regular(unreadable))
    GTEST_SKIP() << "needs Linux's /proc/self/mem";
  test_support::write_file(dir / "dst/keep", "precious");
  // The source passes the check for a regular file and fails while being read, so this exercises a
  // copy that breaks off midway rather than an early refusal.
  EXPECT_FALSE(box::copy_file(unreadable, dir / "dst/keep"));
  EXPECT_EQ(test_support::read_file(dir / "dst/keep"), "precious");
  // The listing also proves that no temporary file is left beside the destination.
  EXPECT_EQ(*platform::files::list_dir(dir / "dst"), std::vector<std::string>{"keep"});
}

TEST_F(BoxOnDisk, CopyDirCopiesHiddenFilesAndEmptyDirectories) {
  test_support::write_file(dir / "src/.hidden", "h");
  test_support::write_file(dir / "src/bin/tool", "t");
  ASSERT_TRUE(platform::files::make_dirs(dir / "src/empty"));
  // The destination tree already exists in part and holds a read-only file, so the copy must merge
  // into it and replace that file.
  test_support::write_file(dir / "dst/bin/tool", "old", 0444);
  ASSERT_TRUE(platform::files::set_permissions(dir / "dst/bin/tool", 0444));
  ASSERT_TRUE(box::copy_dir(dir / "src", dir / "dst"));
  EXPECT_EQ(test_support::read_file(dir / "dst/.hidden"), "h");
  EXPECT_EQ(test_support::read_file(dir / "dst/bin/tool"), "t");
  EXPECT_TRUE(*platform::files::is_directory(dir / "dst/empty"));

  box::Copy_options renamed;
  // Names other than "tool" come back unchanged, which keeps the rest of the tree recognisable
  // under its old names.
  renamed.rewrite_basename = [](const std::string& name) {
    return name == "tool" ? std::string("tool.exe") : name;
  };
  ASSERT_TRUE(box::copy_dir(dir / "src", dir / "other", renamed));
  EXPECT_EQ(test_support::read_file(dir / "other/bin/tool.exe"), "t");
  EXPECT_FALSE(*platform::files::exists(dir / "other/bin/tool"));
}

TEST_F(BoxOnDisk, CopyDirReportsALinkInsideTheTree) {
  if (!installer_testing::posix_host())
    GTEST_SKIP() << "wine's symbolic links are not reparse points; the system sees no link";
  test_support::write_file(dir / "secret", "outside the tree");
  struct Row {
    const char* name;
    std::string target;
  };
  // The second link points to the directory that contains the source, so following it would lead
  // back into the tree being copied.
  const Row rows[] = {{"file-link", dir / "secret"}, {"dir-link", dir.path()}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string src = dir / row.name;
    const std::string dst = dir / (std::string(row.name) + "-copy");
    // The names place the link in the middle of the sorted order: "a" is copied before it, "link"
    // fails, and "z" is then skipped. The final listing of dst depends on this.
    test_support::write_file(src + "/a", "a");
    test_support::write_file(src + "/z", "z");
    ASSERT_TRUE(installer_testing::make_symlink(row.target, src + "/link"));
    const auto copied = box::copy_dir(src, dst);
    ASSERT_FALSE(copied) << "a link must not vanish from the copy in silence";
    EXPECT_THAT(copied.error().message, ::testing::HasSubstr(src + "/link is a symbolic link"));
    EXPECT_EQ(*platform::files::list_dir(dst), std::vector<std::string>{"a"});
  }
}

TEST_F(BoxOnDisk, CopyDirCopiesASourceReachedThroughALink) {
  if (!installer_testing::posix_host())
    GTEST_SKIP() << "wine's symbolic links are not reparse points; the system sees no link";
  test_support::write_file(dir / "src/bin/tool", "t");
  ASSERT_TRUE(installer_testing::make_symlink(dir / "src", dir / "alias"));
  // Only the root of the source is a link here; it is resolved, whereas a link met further down is
  // refused.
  ASSERT_TRUE(box::copy_dir(dir / "alias", dir / "dst"));
  EXPECT_EQ(test_support::read_file(dir / "dst/bin/tool"), "t");
}

TEST_F(BoxOnDisk, CopyDirRefusesADestinationInsideTheSource) {
  test_support::write_file(dir / "src/f", "f");
  // The nested directories do not exist yet, so the refusal must also work for a destination that
  // cannot be looked up on disk. The third spelling passes through "a", which is missing as well.
  std::vector<std::string> inside = {dir / "src/nested", dir / "src", dir / "src/a/../nested"};
  if (installer_testing::posix_host()) {
    ASSERT_TRUE(installer_testing::make_symlink(dir / "src", dir / "alias"));
    inside.push_back(dir / "alias/nested");
  } else {
    // Windows names differ in case only on paper.
    inside.push_back(dir / "SRC/nested");
    inside.push_back(dir / "Src");
  }
  for (const std::string& dst : inside) {
    SCOPED_TRACE(dst);
    const auto copied = box::copy_dir(dir / "src", dst);
    ASSERT_FALSE(copied);
    EXPECT_THAT(copied.error().message, ::testing::HasSubstr("inside the source directory"));
    // The refusal has to come before any directory is made. A leftover from one spelling would
    // also show up in the listing for the next.
    EXPECT_EQ(*platform::files::list_dir(dir / "src"), std::vector<std::string>{"f"});
  }
}

TEST_F(BoxOnDisk, ALinkAtTheDestinationIsReplacedWithoutTouchingItsTarget) {
  if (!installer_testing::posix_host()) GTEST_SKIP() << "links are made with ln";
  // Stands for a link to a program outside the tree, which must keep its
  // execute bits.
  test_support::write_file(dir / "outside", "not ours", 0555);
  // Without write permission, the target would reveal a copy that follows the link to make its
  // destination writable: its bits would no longer be 0555.
  ASSERT_TRUE(platform::files::set_permissions(dir / "outside", 0555));
  test_support::write_file(dir / "src/tool", "new");
  ASSERT_TRUE(platform::files::make_dirs(dir / "dst"));
  ASSERT_TRUE(installer_testing::make_symlink(dir / "outside", dir / "dst/tool"));
  ASSERT_TRUE(box::copy_dir(dir / "src", dir / "dst"));
  // The link itself gives way to a regular file; writing through it would have left the link and
  // changed the outside file.
  EXPECT_FALSE(*platform::files::is_symlink(dir / "dst/tool"));
  EXPECT_EQ(test_support::read_file(dir / "dst/tool"), "new");
  EXPECT_EQ(test_support::read_file(dir / "outside"), "not ours");
  EXPECT_EQ(*platform::files::permissions(dir / "outside") & 0777, 0555u);
}

TEST_F(BoxOnDisk, CopyDirReportsWhatFailed) {
  if (!installer_testing::posix_host()) GTEST_SKIP() << "a file stands where a directory must go";
  test_support::write_file(dir / "src/sub/f", "f");
  test_support::write_file(dir / "dst/sub", "a file in the way");
  const auto copied = box::copy_dir(dir / "src", dir / "dst");
  ASSERT_FALSE(copied);
  // A reference into copied, which therefore has to live as long as m is used.
  const std::string& m = copied.error().message;
  EXPECT_TRUE(m.starts_with("[copy_dir] Failed to copy the directory")) << m;
  EXPECT_THAT(m, ::testing::HasSubstr("from " + dir / "src"));
  EXPECT_THAT(m, ::testing::HasSubstr("to " + dir / "dst"));
  // The file blocking the directory is reported, not removed to make room.
  EXPECT_EQ(test_support::read_file(dir / "dst/sub"), "a file in the way");
}

TEST_F(BoxOnDisk, TouchFileCreatesOrKeeps) {
  ASSERT_TRUE(box::touch_file(dir / "a/b/new"));
  EXPECT_EQ(test_support::read_file(dir / "a/b/new"), "");
  test_support::write_file(dir / "kept", "content");
  // Touching must not truncate: the file exists, so its content has to survive.
  ASSERT_TRUE(box::touch_file(dir / "kept"));
  EXPECT_EQ(test_support::read_file(dir / "kept"), "content");
}

// Two independent limits are probed from both sides: the parent's length, between 244 and 245
// characters, and that of the whole path, between 259 and 260.
TEST(BoxLongPathAdvice, Threshold) {
  struct Row {
    const char* name;
    PathStyle style;
    std::string path;
    bool advice;
  };
  const auto w = PathStyle::windows;
  // "C:\" and segments: a parent of exactly n characters with its separator.
  const auto parent_of = [](std::size_t n) {
    // "C:\" takes three characters and the closing separator one, so 245 needs 241 letters. n must
    // be at least 4, since the subtraction is unsigned and would wrap.
    std::string p = "C:\\" + std::string(n - 4, 'd') + "\\";
    return p;
  };
  // The parent's length includes its separator. In the POSIX row it is 1 + 243 + 1 = 245, which
  // triggers the advice even with a one-letter file name.
  const Row rows[] = {
      {"parent 245 characters", w, parent_of(245) + "f", true},
      {"parent 244 characters, short name", w, parent_of(244) + "f", false},
      {"parent 244 characters, path of 260", w, parent_of(244) + std::string(16, 'f'), true},
      {"parent 244 characters, path of 259", w, parent_of(244) + std::string(15, 'f'), false},
      {"short path", w, "C:\\a\\b.txt", false},
      {"posix rule is the same", PathStyle::posix, "/" + std::string(243, 'd') + "/f", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(box::detail::has_windows_path_problem(row.path, row.style), row.advice);
    // The step fails for every row, so the path alone decides between the advice, which quotes the
    // original error at its end, and the error unchanged.
    const auto failed = box::detail::friendly_write_op(
        [] { return base::Result<void>(base::fail("disk says no")); }, row.path, row.style);
    ASSERT_FALSE(failed);
    if (row.advice) {
      EXPECT_EQ(failed.error().message,
                "We recommend that you rename your directories to be smaller because there was a "
                "failure writing to the pathname " +
                    row.path +
                    ". It is likely caused by that pathname (or a temporary filename like "
                    "bos-837f7c.tmp in the same directory) exceeding the default Windows 260 "
                    "character pathname limit. It may also be what the system reported: disk "
                    "says no.");
    } else {
      EXPECT_EQ(failed.error().message, "disk says no");
    }
    // A step that succeeds stays a success even on an over-long path; length matters only once
    // something has failed.
    EXPECT_TRUE(
        box::detail::friendly_write_op([] { return base::Result<void>(); }, row.path, row.style));
  }
}

// A named last segment is dropped, and a relative path that runs out of names becomes "./" before
// it starts to collect "..": a/b/ leads to a/, ./, ../ and ../../ in turn.
TEST(FindUpClimb, RelativeAndAbsoluteDirectories) {
  struct Row {
    PathStyle style;
    const char* dir;
    const char* up;
  };
  const Row rows[] = {
      {PathStyle::posix, "./", "../"},     {PathStyle::posix, "../", "../../"},
      {PathStyle::posix, "a/b/", "a/"},    {PathStyle::posix, "a/", "./"},
      {PathStyle::posix, "/x/y", "/x/"},   {PathStyle::windows, "C:\\a\\b\\", "C:\\a\\"},
      {PathStyle::windows, ".\\", "..\\"},
  };
  for (const Row& row : rows) EXPECT_EQ(box::detail::climb(row.dir, row.style), row.up) << row.dir;
}

}  // namespace
