/*
 * Exercises the file functions on real files below a scratch directory that the fixture takes for
 * each test. The helpers put and names_in set up content and read back what a directory holds, so
 * a test can also show that nothing was left behind. Many cases run from tables, and SCOPED_TRACE
 * names the row in several of them. Tests of modes, links and short paths are built only on POSIX
 * systems; Windows gets one skipped test in their place.
 */
#include "common/platform/files.hpp"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "common/base/path.hpp"
#include "common/platform/short_path.hpp"
#include "test_support.hpp"

namespace {

namespace files = platform::files;
using test_support::scratch_dir;
using Names = std::vector<std::string>;

// A failed ASSERT leaves only this helper: the test is marked as failed but its next lines still
// run.
void put(const std::string& path, std::string_view content) {
  auto r = files::write_atomic(path, content);
  ASSERT_TRUE(r) << r.error().message;
}

// ASSERT needs a function that returns void, so a failure is recorded with EXPECT and an empty
// list goes back.
Names names_in(const std::string& dir) {
  auto names = files::list_dir(dir);
  EXPECT_TRUE(names) << names.error().message;
  return names.value_or(Names{});
}

class Files : public ::testing::Test {
 protected:
  // Tests compare the full listing of this directory, so it has to be empty at the start.
  void SetUp() override { dir_ = scratch_dir(); }
  // Tests write paths with "/"; the native form matters where an error message is searched for the
  // path.
  std::string at(std::string_view rel) const {
    return base::path::join(dir_, base::path::to_native_separators(rel));
  }
  std::string dir_;
};

TEST_F(Files, WriteAtomicReplacesAndLeavesNoTemporaryFile) {
  struct Case {
    std::optional<std::string> before;
    std::string content;
  };
  // The last content is given its length of 9 because it holds a NUL byte, at which a plain
  // literal would end. Its "\r\n" shows that line ends are kept as they are.
  const Case cases[] = {
      {std::nullopt, "new\n"},
      {"old content that is longer\n", "short\n"},
      {"something", ""},
      {std::nullopt, std::string("bin\0ary\r\n", 9)},
  };
  for (const auto& c : cases) {
    std::string target = at("target");
    // All cases share one target, so it is cleared first; otherwise a case without `before` would
    // meet the file of the previous one.
    ASSERT_TRUE(files::remove_tree(target));
    if (c.before) put(target, *c.before);
    ASSERT_TRUE(files::write_atomic(target, c.content));
    // The fallback "?" equals none of the contents, so a failed read cannot pass for the empty
    // file.
    EXPECT_EQ(files::read(target).value_or("?"), c.content);
    EXPECT_EQ(names_in(dir_), Names{"target"});
  }
}

TEST_F(Files, WriteAtomicFailureLeavesNothingBehind) {
  // A directory in the target's place makes the final rename fail after the
  // temporary file was written.
  ASSERT_TRUE(files::make_dirs(at("busy/inside")));
  auto r = files::write_atomic(at("busy"), "content");
  ASSERT_FALSE(r);
  // The message has to name the target asked for.
  EXPECT_NE(r.error().message.find(at("busy")), std::string::npos) << r.error().message;
  EXPECT_EQ(names_in(dir_), Names{"busy"});
  EXPECT_EQ(names_in(at("busy")), Names{"inside"});

  // With no parent directory the write fails before the temporary file can be created.
  EXPECT_FALSE(files::write_atomic(at("missing/file"), "content"));
  EXPECT_EQ(names_in(dir_), Names{"busy"});
}

TEST_F(Files, NulBytesInPathsAreRejectedNotCut) {
  // The length 5 keeps the NUL in front of "tail". A system call given this string would see only
  // the path of "cut".
  std::string bad = at("cut") + std::string("\0tail", 5);
  EXPECT_FALSE(files::write_atomic(bad, "x"));
  EXPECT_FALSE(files::make_dirs(bad));
  EXPECT_FALSE(files::exists(bad));
  EXPECT_FALSE(files::read(bad));
  EXPECT_FALSE(files::set_permissions(bad, 0644));
  EXPECT_FALSE(files::list_dir(bad));
  EXPECT_FALSE(files::rename(at("x"), bad));
  EXPECT_FALSE(files::write_atomic("", "x"));
  // Had a path been cut, "cut" would now exist as a file or a directory.
  EXPECT_TRUE(names_in(dir_).empty());

  // Now the shortened path names a real file, which either removal would delete if it ignored the
  // rest.
  put(at("cut"), "keep");
  EXPECT_FALSE(files::remove_tree(bad));
  EXPECT_FALSE(files::remove_file(bad));
  EXPECT_TRUE(files::exists(at("cut")).value_or(false));
}

TEST_F(Files, ReadAndListReportTheFailingPath) {
  auto r = files::read(at("missing"));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find(at("missing")), std::string::npos) << r.error().message;
  auto l = files::list_dir(at("missing"));
  ASSERT_FALSE(l);
  EXPECT_NE(l.error().message.find(at("missing")), std::string::npos) << l.error().message;
  // POSIX systems can open a directory for reading, so the failure may come only from the read
  // that follows.
  EXPECT_FALSE(files::read(dir_));
}

TEST_F(Files, ReadAtMostStopsAtTheBound) {
  const std::string big(70000, 'x');  // more than one read's buffer
  put(at("big"), big);
  struct Case {
    std::size_t max_bytes;
    bool whole;
  };
  // With a bound of 70000 one more read finds the end, so the content is whole. With 69999 the
  // extra byte brings the size to 70000, above the bound, and with 0 a single byte is enough to
  // tell.
  const Case cases[] = {{70000, true}, {1u << 20, true}, {69999, false}, {0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.max_bytes);
    auto r = files::read_at_most(at("big"), c.max_bytes);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->has_value(), c.whole);
    if (c.whole) {
      EXPECT_EQ(**r, big);
    }
  }
  put(at("empty"), "");
  auto empty = files::read_at_most(at("empty"), 0);
  // The first test is for an error, the second for a file over the bound; an empty file fits a
  // bound of 0.
  ASSERT_TRUE(empty && *empty);
  EXPECT_EQ(**empty, "");
  auto missing = files::read_at_most(at("missing"), 10);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find(at("missing")), std::string::npos);
}

TEST_F(Files, ListDirIsSortedBytewise) {
  for (const char* name : {"b", "C", "a.txt", "a", ".hidden", "_x"}) put(at(name), "");
  // In bytes "." comes before capitals, these before "_" and that before small letters; "a"
  // precedes "a.txt" as its prefix.
  EXPECT_EQ(names_in(dir_), (Names{".hidden", "C", "_x", "a", "a.txt", "b"}));
}

TEST_F(Files, MakeDirsAndRemoveTree) {
  auto made = files::make_dirs(at("a/b/c"));
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_TRUE(*made);
  // Comparing with a whole Result demands success and the value false; a plain EXPECT_FALSE would
  // also accept an error. The trailing separator must not matter.
  EXPECT_EQ(files::make_dirs(at("a/b/c/")), base::Result<bool>(false));
  EXPECT_EQ(files::make_dirs(at("a/b")), base::Result<bool>(false));
  put(at("a/b/c/file"), "x");
  put(at("file"), "x");
  // A plain file is in the way, once as the target itself and once as a parent.
  EXPECT_FALSE(files::make_dirs(at("file")));
  EXPECT_FALSE(files::make_dirs(at("file/sub")));

  auto removed = files::remove_tree(at("a"));
  ASSERT_TRUE(removed) << removed.error().message;
  EXPECT_EQ(names_in(dir_), Names{"file"});

  // Dot segments of missing directories end the climb instead of recursing.
  EXPECT_TRUE(files::make_dirs(at("m/..")));
  EXPECT_TRUE(files::make_dirs(at("n/./o")));
  EXPECT_EQ(files::is_directory(at("n/o")), base::Result<bool>(true));
  // Removal asks for a state, not an action, so a missing path is a success.
  EXPECT_TRUE(files::remove_tree(at("never-existed")));
  EXPECT_TRUE(files::remove_file(at("never-existed")));
}

TEST_F(Files, RemoveEmptyDirTellsWhyItKeptADirectory) {
  using Removal = files::Empty_dir_removal;
  ASSERT_TRUE(files::make_dirs(at("empty")));
  ASSERT_TRUE(files::make_dirs(at("full/sub")));
  put(at("plain"), "x");
  EXPECT_EQ(files::remove_empty_dir(at("empty")), base::Result<Removal>(Removal::removed));
  EXPECT_EQ(files::is_directory(at("empty")), base::Result<bool>(false));
  // The second call on the same path finds it gone, which is an answer of its own and not an
  // error.
  EXPECT_EQ(files::remove_empty_dir(at("empty")), base::Result<Removal>(Removal::missing));
  EXPECT_EQ(files::remove_empty_dir(at("full")), base::Result<Removal>(Removal::not_empty));
  EXPECT_EQ(names_in(at("full")), Names{"sub"});
  // A file is no directory to remove: an error, and the file stays.
  EXPECT_FALSE(files::remove_empty_dir(at("plain")));
  EXPECT_EQ(files::exists(at("plain")), base::Result<bool>(true));
}

TEST_F(Files, RealPathIsAbsoluteAndNamesWhatExists) {
  ASSERT_TRUE(files::make_dirs(at("d")));
  put(at("d/f"), "x");
  // The "." segment has to vanish from the result. Only the last name and the content are
  // compared, since the scratch directory itself may be reached through a link.
  const auto real = files::real_path(at("d/./f"));
  ASSERT_TRUE(real) << real.error().message;
  EXPECT_TRUE(base::path::is_absolute(*real)) << *real;
  EXPECT_EQ(base::path::basename(*real), "f");
  EXPECT_EQ(files::read(*real).value_or(""), "x");
  const auto missing = files::real_path(at("missing"));
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find(at("missing")), std::string::npos);
}

// Past the old limit of 260 characters a path resolves as a short one does.
TEST_F(Files, RealPathOfAPathLongerThan260Characters) {
  // Resolved first, so that links above the scratch directory do not spoil the exact comparison
  // below.
  const auto dir = files::real_path(dir_);
  ASSERT_TRUE(dir) << dir.error().message;
  // Segments of 40 characters stay within the usual limit for one name while the whole grows past
  // 300.
  std::string rel;
  while (rel.size() < 300) rel = base::path::join(rel, std::string(40, 'd'));
  ASSERT_TRUE(files::make_dirs(at(rel)));
  put(at(rel + "/f"), "x");
  // Checks both a directory and a file at that depth.
  for (const std::string& below : {rel, rel + "/f"}) {
    const auto real = files::real_path(at(below));
    ASSERT_TRUE(real) << real.error().message;
    EXPECT_EQ(*real, base::path::join(*dir, base::path::to_native_separators(below)));
  }
}

TEST_F(Files, RenameAndCurrentDir) {
  put(at("f"), "content");
  ASSERT_TRUE(files::rename(at("f"), at("g")));
  EXPECT_EQ(files::read(at("g")).value_or(""), "content");
  // The fallback true makes an error in the test itself count as a failure.
  EXPECT_FALSE(files::exists(at("f")).value_or(true));
  EXPECT_FALSE(files::rename(at("f"), at("h")));

  auto before = files::current_dir();
  ASSERT_TRUE(before);
  ASSERT_TRUE(files::set_current_dir(dir_));
  // The relative name is found only if the change of directory took effect.
  EXPECT_EQ(files::read("g").value_or(""), "content");
  // Put back at once, because the tests share one process and its current directory.
  ASSERT_TRUE(files::set_current_dir(*before));
  EXPECT_FALSE(files::set_current_dir(at("missing")));
  // The failed change must leave the process where it was.
  EXPECT_EQ(files::current_dir(), before);
}

#ifndef _WIN32

// Sets the umask for the test and gives the old one back.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  // Runs also when a failed ASSERT ends the test early; the umask belongs to the process and would
  // otherwise carry over into later tests.
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

using FilesPosix = Files;

TEST_F(FilesPosix, WriteAtomicGivesANewFileItsMode) {
  // A mask of 022 takes away write permission for group and others, which none of the three modes
  // grants, so each must arrive unchanged whatever mask the test run was started with.
  Umask umask(022);
  for (unsigned mode : {0644u, 0600u, 0755u}) {
    ASSERT_TRUE(files::remove_tree(at("f")));
    ASSERT_TRUE(files::write_atomic(at("f"), "x", mode));
    EXPECT_EQ(files::permissions(at("f")), base::Result<unsigned>(mode));
  }
}

TEST_F(FilesPosix, WriteAtomicThatCannotWriteLeavesNothingBehind) {
  // Each way fails for root too, but the read-only directory, which is
  // tried only where it does keep this user out.
  ASSERT_TRUE(files::make_dirs(at("dir/taken/sub")));
  put(at("dir/file"), "x");
  ASSERT_TRUE(files::make_dirs(at("ro"), 0555));
  // A user such as root can write despite mode 0555. The probe finds that out, and the read-only
  // case is then skipped.
  const bool ro_holds = !files::write_atomic(at("ro/probe"), "x");
  struct Case {
    const char* what;
    const char* target;
    const char* dir;  // where a temporary file could have been left
    Names names;      // what that directory holds afterwards
  };
  // The first case fails at the rename, when a temporary file has to be cleaned up; the other two
  // fail before one exists.
  const Case cases[] = {
      {"a directory stands at the target", "dir/taken", "dir", {"file", "taken"}},
      {"the parent is a file", "dir/file/x", "dir", {"file", "taken"}},
      {"the directory is read-only", "ro/file", "ro", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string_view(c.dir) == "ro" && !ro_holds) continue;
    EXPECT_FALSE(files::write_atomic(at(c.target), "content"));
    EXPECT_EQ(names_in(at(c.dir)), c.names);
  }
  // The file that stood in for a directory must keep its content.
  EXPECT_EQ(files::read(at("dir/file")).value_or(""), "x");
  ASSERT_TRUE(files::set_permissions(at("ro"), 0755));
}

TEST_F(FilesPosix, MakeDirsGivesEveryNewLevelTheMode) {
  // Without a mask the bits on disk are those asked for; a mask of 077 would turn 0750 into 0700.
  Umask umask(0);
  ASSERT_TRUE(files::make_dirs(at("a/b/c"), 0750));
  for (const char* rel : {"a", "a/b", "a/b/c"})
    EXPECT_EQ(files::permissions(at(rel)), base::Result<unsigned>(0750)) << rel;
}

TEST_F(FilesPosix, RemoveTreeDoesNotFollowLinks) {
  // Stands outside the tree to be removed, so a followed link would show as a loss here.
  std::string outside = scratch_dir();
  put(outside + "/precious", "keep me");
  ASSERT_TRUE(files::make_dirs(at("tree/sub/deeper")));
  put(at("tree/sub/deeper/file"), "x");
  put(at("tree/file"), "x");
  // The links lead to a directory, to a file and to nothing, and lie at two levels, so the
  // recursion meets them as well as the first call.
  ASSERT_EQ(::symlink(outside.c_str(), at("tree/link-to-dir").c_str()), 0);
  ASSERT_EQ(::symlink((outside + "/precious").c_str(), at("tree/sub/link-to-file").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", at("tree/dangling").c_str()), 0);
  // A read-only directory of ours is emptied all the same.
  ASSERT_TRUE(files::set_permissions(at("tree/sub/deeper"), 0555));

  auto r = files::remove_tree(at("tree"));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_FALSE(files::exists(at("tree")).value_or(true));
  EXPECT_EQ(files::read(outside + "/precious").value_or(""), "keep me");

  // A link given as the path itself is removed, its target kept.
  ASSERT_EQ(::symlink(outside.c_str(), at("top-link").c_str()), 0);
  ASSERT_TRUE(files::remove_tree(at("top-link")));
  // is_symlink looks at the entry itself, so this shows that the link is gone whatever became of
  // its target.
  EXPECT_FALSE(files::is_symlink(at("top-link")).value_or(true));
  EXPECT_EQ(names_in(outside), Names{"precious"});

  // "sub/.." names this test's directory, which is not taken for "sub".
  ASSERT_TRUE(files::make_dirs(at("sub")));
  EXPECT_FALSE(files::remove_tree(at("sub/..")));
  EXPECT_TRUE(files::exists(at("sub")).value_or(false));
}

TEST_F(FilesPosix, KindTests) {
  put(at("file"), "x");
  ASSERT_TRUE(files::make_dirs(at("dir")));
  ASSERT_EQ(::symlink("file", at("link-file").c_str()), 0);
  ASSERT_EQ(::symlink("dir", at("link-dir").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", at("dangling").c_str()), 0);
  struct Case {
    const char* rel;
    bool exists, regular, directory, symlink;
  };
  // The first three columns follow links and the last does not, so "dangling" is absent and yet a
  // link. "file/below" passes through a plain file and must be plainly absent, not an error.
  const Case cases[] = {
      {"file", true, true, false, false},         {"dir", true, false, true, false},
      {"link-file", true, true, false, true},     {"link-dir", true, false, true, true},
      {"dangling", false, false, false, true},    {"missing", false, false, false, false},
      {"file/below", false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rel);
    EXPECT_EQ(files::exists(at(c.rel)), base::Result<bool>(c.exists));
    EXPECT_EQ(files::is_regular(at(c.rel)), base::Result<bool>(c.regular));
    EXPECT_EQ(files::is_directory(at(c.rel)), base::Result<bool>(c.directory));
    EXPECT_EQ(files::is_symlink(at(c.rel)), base::Result<bool>(c.symlink));
  }
}

TEST_F(FilesPosix, RealPathResolvesLinks) {
  ASSERT_TRUE(files::make_dirs(at("dir")));
  put(at("dir/f"), "x");
  ASSERT_EQ(::symlink("dir", at("link-dir").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", at("dangling").c_str()), 0);
  const auto dir = files::real_path(at("dir"));
  ASSERT_TRUE(dir) << dir.error().message;
  EXPECT_EQ(files::real_path(at("link-dir")), dir);
  // The ".." applies after the link is resolved: "link-dir/.." is the parent of "dir", from where
  // "link-dir/f" leads to "dir/f".
  EXPECT_EQ(files::real_path(at("link-dir/../link-dir/f")), base::Result<std::string>(*dir + "/f"));
  // The link exists, but what it leads to does not, so there is no real path to give.
  EXPECT_FALSE(files::real_path(at("dangling")));
}

TEST_F(FilesPosix, Permissions) {
  put(at("f"), "content");
  // chmod ignores the umask, so the exact mode can be expected without setting one.
  ASSERT_TRUE(files::set_permissions(at("f"), 0640));
  EXPECT_EQ(files::permissions(at("f")), base::Result<unsigned>(0640));
  EXPECT_FALSE(files::permissions(at("missing")));
}

TEST_F(FilesPosix, ShortPathIsThePathItself) {
  // The file has to exist, since a missing path is an error here even though the path comes back
  // unchanged.
  put(at("f"), "");
  EXPECT_EQ(platform::short_path(at("f")), base::Result<std::string>(at("f")));
  auto missing = platform::short_path(at("missing"));
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find(at("missing")), std::string::npos);
}

#else

// Keeps the suite's name in the Windows results, with the reason for the skip.
TEST(FilesPosix, Skipped) { GTEST_SKIP() << "POSIX modes, symbolic links and short paths"; }

#endif

}  // namespace
