#include "installer/api/uninstall_path.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/base/strings.hpp"
#include "common/platform/env.hpp"
#include "common/platform/files.hpp"
#include "common/platform/short_path.hpp"
#include "common/startup/startup.hpp"
#include "installer_test_support.hpp"

namespace api = velq_install_api;
using installer_testing::Death_dir;
using installer_testing::Scoped_env;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const bool on_windows = base::host_style == base::PathStyle::windows;

// Time that moves only when the removal loop waits, from a start that need
// not be a whole second.
struct Fake_clock {
  double now = 1000.0;
  api::Removal_clock clock() {
    return {[this] { return now; }, [this](double seconds) { now += seconds; }};
  }
};

std::size_t occurrences(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

::testing::Matcher<const std::string&> times(const std::string& piece, std::size_t n) {
  return ::testing::Truly([piece, n](const std::string& s) { return occurrences(s, piece) == n; });
}

void write(const std::string& path, const std::string& text, unsigned mode = 0644) {
  ASSERT_TRUE(platform::files::write_atomic(path, text, mode)) << path;
}

bool exists(const std::string& path) { return *platform::files::exists(path); }

// The stand-in command processor (tests/support/fake_comspec.cpp), given the
// batch line it must find, the path its "remove" step removes and its plan.
class Fake_comspec {
 public:
  Fake_comspec(const Death_dir& dir, const std::string& target, const std::string& expected_line,
               const std::vector<std::string>& plan)
      : dir_(dir / "fake-comspec"), env_("VELQ_FAKE_COMSPEC_DIR", dir_) {
    EXPECT_TRUE(platform::files::make_dirs(dir_));
    write(base::path::join(dir_, "expected"), expected_line);
    write(base::path::join(dir_, "target"), target);
    write(base::path::join(dir_, "plan"), base::join(plan, "\n") + "\n");
  }
  std::string path() const { return VELQ_FAKE_COMSPEC; }
  std::size_t runs() const {
    auto text = platform::files::read(base::path::join(dir_, "count"));
    return text ? occurrences(*text, "run") : 0;
  }

 private:
  std::string dir_;
  Scoped_env env_;
};

class Removal : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_TRUE(platform::files::make_dirs(dir / "tmp"));
  }

  // A small tree with a read-only file and a read-only directory.
  std::string make_tree(const std::string& name) {
    const std::string root = dir / name;
    EXPECT_TRUE(platform::files::make_dirs(base::path::join(root, "bin/locked")));
    for (const char* file : {"bin/tool.exe", "bin/locked/f"}) {
      write(base::path::join(root, file), "x", 0400);
      // Windows files get their read-only attribute only this way.
      EXPECT_TRUE(platform::files::set_permissions(base::path::join(root, file), 0400));
    }
    EXPECT_TRUE(platform::files::set_permissions(base::path::join(root, "bin/locked"), 0500));
    return root;
  }

  std::vector<std::string> batch_files() const {
    return installer_testing::names_starting_with(dir / "tmp", "delpath_");
  }

  // Removes `target` in a child process that has `comspec` and time that
  // passes only while the retry loop waits (from `start`); a removal that
  // returns ends the child with 0.
  void expect_removal(const std::string& target, const std::optional<std::string>& comspec,
                      double max_wait, const char* id, int exit_code,
                      const ::testing::Matcher<const std::string&>& output, bool file = false,
                      double start = 1000.0) {
    // The batch files go to the scratch directory on both hosts.
    Scoped_env tmp("TMPDIR", dir / "tmp");
    Scoped_env temp("TEMP", dir / "tmp");
    Scoped_env env("COMSPEC", comspec);
    EXPECT_EXIT(
        {
          Fake_clock clock{start};
          if (file)
            api::uninstall_file_onerror_exit(id, target, max_wait, clock.clock());
          else
            api::uninstall_directory_onerror_exit(id, target, max_wait, clock.clock());
          // Without a usable COMSPEC no batch file may be made.
          if (!batch_files().empty() && (!comspec || comspec->empty())) startup::exit(3);
          startup::exit(0);
        },
        ::testing::ExitedWithCode(exit_code), output);
  }

  Death_dir dir;
};

using UninstallDirectory = Removal;

TEST_F(UninstallDirectory, RetriesWhileFilesAreInUseThenSucceeds) {
  // "%" in the path must reach rd doubled, or the command processor would
  // expand it.
  const std::string target = make_tree("inst%PATH%dir");
  Fake_comspec cmd(dir, target, "@rd /s /q \"" + base::replace_all(target, "%", "%%") + "\"",
                   {"print", "print", "remove"});
  expect_removal(
      target, cmd.path(), 300, "7b357ac9", 0,
      AllOf(times("Stuck during uninstallation of " + target + "\n", 2),
            HasSubstr("\nWaited already   0.0 seconds; will wait at most 300.0 seconds.\n"),
            HasSubstr("\nWaited already   5.0 seconds; will wait at most 300.0 seconds.\n"),
            HasSubstr("Please stop and exit the program:\n  The process cannot access the file "
                      "because it is being used by another process.\n"),
            Not(HasSubstr("FATAL"))));
  EXPECT_EQ(cmd.runs(), 3u);
  EXPECT_FALSE(exists(target));
  EXPECT_EQ(batch_files(), std::vector<std::string>{}) << "the batch file goes at exit";
}

TEST_F(UninstallDirectory, GivesUpOnceTheTimeLimitHasPassed) {
  const std::string target = make_tree("busy");
  const std::string line = "@rd /s /q \"" + target + "\"";
  Fake_comspec cmd(dir, target, line, {"print"});
  expect_removal(
      target, cmd.path(), 12, "7b357ac9", 20,
      AllOf(times("Stuck during uninstallation of ", 3), HasSubstr("Waited already  10.0 seconds"),
            Not(HasSubstr("Waited already  15.0")), HasSubstr("FATAL [7b357ac9]. The directory"),
            HasSubstr("could not be uninstalled due to: The DOS command '" + line +
                      "' did not succeed.\nThe process cannot access the file because it is being "
                      "used by another process.\n"),
            Not(HasSubstr("\r"))));
  EXPECT_EQ(cmd.runs(), 4u);
  EXPECT_TRUE(exists(target));
  EXPECT_EQ(batch_files(), std::vector<std::string>{});
}

// A clock read in fractions of a second: both ends of the elapsed time are
// read the same way, so the notices show whole seconds and a limit is not
// reached while exactly that much time has passed.
TEST_F(UninstallDirectory, TheElapsedTimeReadsBothEndsAlike) {
  const std::string target = make_tree("busy");
  const std::string line = "@rd /s /q \"" + target + "\"";
  Fake_comspec cmd(dir, target, line, {"print"});
  expect_removal(target, cmd.path(), 10, "7b357ac9", 20,
                 AllOf(HasSubstr("Waited already   0.0 seconds; will wait at most  10.0 seconds."),
                       HasSubstr("Waited already   5.0 seconds"),
                       HasSubstr("Waited already  10.0 seconds"), Not(HasSubstr(".8 seconds")),
                       times("Stuck during uninstallation of ", 3), HasSubstr("did not succeed")),
                 false, 1000.8);
  EXPECT_EQ(cmd.runs(), 4u);
}

TEST_F(UninstallDirectory, AFailingRemovalCommandEndsAtOnce) {
  const std::string target = make_tree("denied");
  const std::string line = "@rd /s /q \"" + target + "\"";
  Fake_comspec cmd(dir, target, line, {"fail"});
  expect_removal(target, cmd.path(), 300, "bf9b5e5a", 20,
                 AllOf(HasSubstr("FATAL [bf9b5e5a]. The directory"),
                       HasSubstr("The DOS command DOS '" + line +
                                 "' exited with exit code 2.\nAccess is denied.\n"),
                       Not(HasSubstr("Stuck during"))));
  EXPECT_EQ(cmd.runs(), 1u);
}

TEST_F(UninstallDirectory, ASilentSuccessThatLeavesThePathIsNotDone) {
  const std::string target = make_tree("stays");
  Fake_comspec cmd(dir, target, "@rd /s /q \"" + target + "\"", {"keep", "remove"});
  expect_removal(target, cmd.path(), 300, "7b357ac9", 0,
                 times("Stuck during uninstallation of ", 1));
  EXPECT_EQ(cmd.runs(), 2u);
  EXPECT_FALSE(exists(target));
}

TEST_F(UninstallDirectory, OneFileGoesThroughDel) {
  const std::string target = dir / "file.txt";
  write(target, "x", 0400);
  Fake_comspec cmd(dir, target, "@del /f /q \"" + target + "\"", {"print", "remove"});
  expect_removal(target, cmd.path(), 300, "0badf11e", 0,
                 times("Stuck during uninstallation of " + target + "\n", 1), true);
  EXPECT_EQ(cmd.runs(), 2u);
  EXPECT_FALSE(exists(target));
}

// The batch line cannot hold these names, nor the command processor the
// paths below "deep"; the program removes them itself.
TEST_F(UninstallDirectory, PathsTheBatchLineCannotHoldAreRemovedDirectly) {
  std::vector<std::string> names = {"bang!", "two!bangs!", "deep"};
  if (!on_windows) names.insert(names.end(), {"quote\"d", "line\nend"});
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string target = make_tree(name);
    if (name == "deep") write(base::path::join(target, "bin/" + std::string(240, 'f')), "x");
    Fake_comspec cmd(dir, target, "not reached", {"remove"});
    expect_removal(target, cmd.path(), 300, "7b357ac9", 0, Not(HasSubstr("FATAL")));
    EXPECT_EQ(cmd.runs(), 0u);
    EXPECT_FALSE(exists(target));
  }
  EXPECT_EQ(batch_files(), std::vector<std::string>{});
}

// The command processor reads the batch file in the console's code page:
// a name outside ASCII reaches it in its short (8.3) form, which is ASCII
// where the volume keeps short names, and is removed directly otherwise.
TEST_F(UninstallDirectory, NamesOutsideAsciiGoByTheirShortFormOrDirectly) {
  for (const std::string name : {"s \xc3\xa4", "\xe6\x97\xa5\xe6\x9c\xac"}) {
    SCOPED_TRACE(name);
    const std::string target = make_tree(name);
    const auto short_form = platform::short_path(target);
    ASSERT_TRUE(short_form) << short_form.error().message;
    const bool ascii = std::all_of(short_form->begin(), short_form->end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    Fake_comspec cmd(dir, target, "@rd /s /q \"" + *short_form + "\"", {"remove"});
    expect_removal(target, cmd.path(), 300, "7b357ac9", 0, Not(HasSubstr("FATAL")));
    EXPECT_EQ(cmd.runs(), ascii ? 1u : 0u);
    EXPECT_FALSE(exists(target));
  }
  EXPECT_EQ(batch_files(), std::vector<std::string>{});
}

// What "rd /s" does with a link (follow it or not) must not matter: the
// links in the tree, hidden places included, and a tree that is itself a
// link, go as links before the command processor runs. The stand-in fails
// at once, so what it was left to remove shows.
TEST_F(UninstallDirectory, LinksGoAsLinksBeforeTheCommandProcessorRuns) {
  if (on_windows)
    GTEST_SKIP() << "wine cannot remove a Unix link as a link, and a death test's child "
                    "clears its directory (the runner tests run the links under wine)";
  const std::string victim = make_tree("victim");
  const std::string tree = make_tree("tree");
  const std::vector<std::string> links = {base::path::join(tree, "bin/out"),
                                          base::path::join(tree, ".hidden/out")};
  ASSERT_TRUE(platform::files::make_dirs(base::path::join(tree, ".hidden")));
  const std::string root_link = dir / "root-link";
  installer_testing::Test_links made;
  for (const std::string& link : {links[0], links[1], root_link})
    ASSERT_TRUE(made.make(victim, link)) << "cannot make links here";

  Fake_comspec inside(dir, tree, "@rd /s /q \"" + tree + "\"", {"fail"});
  expect_removal(tree, inside.path(), 300, "7b357ac9", 20, HasSubstr("exited with exit code 2"));
  EXPECT_EQ(inside.runs(), 1u);
  for (const std::string& link : links) {
    EXPECT_FALSE(*platform::files::is_symlink(link)) << link;
  }
  EXPECT_TRUE(exists(base::path::join(tree, "bin/tool.exe")));

  Fake_comspec at_root(dir, root_link, "not reached", {"fail"});
  expect_removal(root_link, at_root.path(), 300, "7b357ac9", 0, Not(HasSubstr("FATAL")));
  EXPECT_EQ(at_root.runs(), 0u);
  EXPECT_FALSE(*platform::files::is_symlink(root_link));
  EXPECT_TRUE(exists(base::path::join(victim, "bin/locked/f")));
}

// After a silent success that left the path (the stand-in removes
// nothing), the removal looks for directories that show no entry yet
// cannot be removed, removing the empty ones it meets. It goes through no
// link (delete_path_on_windows leaves the links of a tree to the command
// processor): the empty directory behind this one is not the tree's. The
// link is made in the death test's child: under wine a tree holding one
// cannot be emptied when the child starts the test again.
TEST_F(Removal, TheLookAfterASilentSuccessGoesThroughNoLink) {
  const std::string elsewhere = dir / "elsewhere";
  const std::string tree = dir / "tree";
  const std::string link = base::path::join(tree, "out");
  if (!installer_testing::links_can_be_made(link)) GTEST_SKIP() << "no links can be made here";
  ASSERT_TRUE(platform::files::make_dirs(base::path::join(elsewhere, "empty")));
  ASSERT_TRUE(platform::files::make_dirs(tree));
  Fake_comspec cmd(dir, tree, "@rd /s /q \"" + tree + "\"", {"keep"});
  Scoped_env tmp("TMPDIR", dir / "tmp");
  Scoped_env temp("TEMP", dir / "tmp");
  EXPECT_EXIT(
      {
        if (!installer_testing::make_symlink(elsewhere, link)) startup::exit(3);
        Fake_clock clock;
        const auto removed = api::delete_path_on_windows("7b357ac9", tree, 0, cmd.path(), "rd",
                                                         "/s /q", clock.clock());
        if (removed) startup::exit(4);
        std::fputs(removed.error().message.c_str(), stderr);
        startup::exit(0);
      },
      ::testing::ExitedWithCode(0), HasSubstr("did not succeed"));
  installer_testing::Test_links made;
  made.adopt(link);
  EXPECT_TRUE(platform::files::is_symlink(link).value_or(false));
  EXPECT_TRUE(exists(base::path::join(elsewhere, "empty")));
  EXPECT_EQ(cmd.runs(), 2u);
}

// Removal takes nothing outside the directory it belongs to: a link on the
// way out of it is found; links into it, and one at the removed path
// itself, are fine.
TEST(LiesWithin, FollowsTheLinksOnTheWay) {
  test_support::TempDir dir;
  const std::string prefix = dir / "prefix";
  const std::string elsewhere = dir / "elsewhere";
  ASSERT_TRUE(platform::files::make_dirs(base::path::join(prefix, "tools")));
  ASSERT_TRUE(platform::files::make_dirs(base::path::join(elsewhere, "tree")));
  installer_testing::Test_links made;
  for (const auto& [target, at] :
       {std::pair{elsewhere, base::path::join(prefix, "out")},
        std::pair{base::path::join(prefix, "tools"), dir / "prefix-link"},
        std::pair{base::path::join(elsewhere, "tree"),
                  base::path::join(prefix, "tools/tree-link")}})
    ASSERT_TRUE(made.make(target, at)) << "cannot make links here";
  struct Row {
    std::string path;
    bool inside;
  };
  const Row rows[] = {
      {base::path::join(prefix, "tools/unixutils"), true},
      {base::path::join(prefix, "tools/tree-link"), true},
      {base::path::join(prefix, "missing/unixutils"), true},
      {base::path::join(dir / "prefix-link", "unixutils"), true},
      {base::path::join(prefix, "out/tree"), false},
      {base::path::join(prefix, "out/missing"), false},
      {base::path::join(prefix, "tools/../../elsewhere/tree"), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    const auto inside = api::lies_within(row.path, prefix);
    EXPECT_EQ(inside.has_value(), row.inside);
    if (!inside) {
      EXPECT_THAT(inside.error().message, HasSubstr("which is not inside " + prefix));
    }
  }
  EXPECT_TRUE(exists(base::path::join(elsewhere, "tree")));
}

// Refused under the caller's id, with the removal's own report.
TEST_F(Removal, RequireWithinEndsWith20OutsideTheDirectory) {
  const std::string prefix = dir / "prefix";
  ASSERT_TRUE(platform::files::make_dirs(prefix));
  EXPECT_EXIT(
      {
        api::require_within_onerror_exit("7b357ac9", base::path::join(prefix, "tools"), prefix);
        api::require_within_onerror_exit("bf9b5e5a", base::path::join(prefix, "../x"), prefix);
        startup::exit(0);
      },
      ::testing::ExitedWithCode(20),
      AllOf(HasSubstr("FATAL [bf9b5e5a]. The directory"), HasSubstr("could not be uninstalled"),
            HasSubstr("which is not inside " + prefix), Not(HasSubstr("7b357ac9"))));
}

// Without a usable COMSPEC the tree goes without a batch file or a child.
TEST_F(UninstallDirectory, WithoutAUsableComspecTheProgramRemovesTheTree) {
  for (const std::optional<std::string>& comspec : {std::optional<std::string>(), {""}}) {
    SCOPED_TRACE(comspec ? "empty" : "unset");
    const std::string target = make_tree("plain");
    expect_removal(target, comspec, 300, "7b357ac9", 0, Not(HasSubstr("FATAL")));
    EXPECT_FALSE(exists(target));
  }
}

TEST_F(UninstallDirectory, AMissingPathIsLeftAloneWithoutRunningAnything) {
  const std::string target = dir / "never-installed";
  Fake_comspec cmd(dir, target, "not reached", {"remove"});
  Scoped_env comspec("COMSPEC", cmd.path());
  ::testing::internal::CaptureStderr();
  api::uninstall_directory_onerror_exit("7b357ac9", target, 300);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(cmd.runs(), 0u);
}

// "victim/sub/.." names victim itself: refused in both branches before the
// permission walk, so the read-only file inside keeps its mode, and the
// stand-in (which would remove victim) never runs.
TEST_F(UninstallDirectory, APathEndingInDotOrDotDotIsRefusedBeforeAnythingChanges) {
  const std::string victim = make_tree("victim");
  const std::string sep(1, base::path::dir_sep());
  for (const std::string& suffix :
       {sep + "bin" + sep + "..", sep + ".", sep + "bin" + sep + ".." + sep}) {
    for (const bool with_comspec : {true, false}) {
      SCOPED_TRACE(suffix + (with_comspec ? " through the command processor" : " directly"));
      Fake_comspec cmd(dir, victim, "@rd /s /q \"" + victim + suffix + "\"", {"remove"});
      expect_removal(victim + suffix, with_comspec ? std::optional(cmd.path()) : std::nullopt, 300,
                     "7b357ac9", 20,
                     AllOf(HasSubstr("FATAL [7b357ac9]. The directory"), HasSubstr("refusing")));
      EXPECT_EQ(cmd.runs(), 0u);
      ASSERT_TRUE(exists(base::path::join(victim, "bin/tool.exe")));
      EXPECT_EQ(*platform::files::permissions(base::path::join(victim, "bin/tool.exe")) & 0200, 0u)
          << "the permission walk ran";
    }
  }
}

// "del" given a directory deletes the files inside it.
TEST_F(UninstallDirectory, ADirectoryGivenAsAFileIsRefused) {
  const std::string victim = make_tree("victim");
  for (const bool with_comspec : {true, false}) {
    SCOPED_TRACE(with_comspec ? "through the command processor" : "directly");
    Fake_comspec cmd(dir, victim, "@del /f /q \"" + victim + "\"", {"remove"});
    expect_removal(victim, with_comspec ? std::optional(cmd.path()) : std::nullopt, 300, "0badf11e",
                   20, AllOf(HasSubstr("FATAL [0badf11e]. The file"), HasSubstr("is a directory")),
                   true);
    EXPECT_EQ(cmd.runs(), 0u);
    EXPECT_TRUE(exists(base::path::join(victim, "bin/tool.exe")));
  }
}

TEST_F(UninstallDirectory, ALinkToADirectoryGivenAsAFileIsRefused) {
  if (on_windows)
    GTEST_SKIP() << "wine's symbolic links are not reparse points; the system sees a directory";
  const std::string victim = make_tree("victim");
  const std::string link = dir / "link";
  ASSERT_TRUE(installer_testing::make_symlink(victim, link));
  Fake_comspec cmd(dir, victim, "@del /f /q \"" + link + "\"", {"remove"});
  expect_removal(link, cmd.path(), 300, "0badf11e", 20, HasSubstr("is a directory"), true);
  EXPECT_EQ(cmd.runs(), 0u);
  EXPECT_TRUE(exists(base::path::join(victim, "bin/tool.exe")));
}

TEST(RemovalTarget, RootsDotAndDotDotAreRefused) {
  using base::PathStyle;
  struct Row {
    PathStyle style;
    const char* path;
    const char* target;  // nullptr: refused
  };
  const Row rows[] = {
      {PathStyle::windows, "C:\\Users\\me\\tools", "C:\\Users\\me\\tools"},
      {PathStyle::windows, "C:\\Users\\me\\tools\\", "C:\\Users\\me\\tools"},
      {PathStyle::windows, "C:\\a\\..\\b", "C:\\a\\..\\b"},
      {PathStyle::windows, "..\\build", "..\\build"},
      {PathStyle::windows, "C:\\", nullptr},
      {PathStyle::windows, "C:/", nullptr},
      {PathStyle::windows, "\\", nullptr},
      {PathStyle::windows, "\\\\server\\share\\", nullptr},
      {PathStyle::windows, "C:\\victim\\sub\\..", nullptr},
      {PathStyle::windows, "C:\\victim\\sub\\..\\", nullptr},
      {PathStyle::windows, "C:\\victim\\.", nullptr},
      {PathStyle::windows, "C:\\x\\..\\..", nullptr},
      {PathStyle::windows, ".", nullptr},
      {PathStyle::windows, "..", nullptr},
      {PathStyle::windows, "C:", nullptr},
      {PathStyle::windows, "\\\\?\\C:\\x\\tools", "\\\\?\\C:\\x\\tools"},
      {PathStyle::windows, "\\\\.hidden\\share\\tools", "\\\\.hidden\\share\\tools"},
      {PathStyle::windows, "\\\\.\\Z:\\x\\tools", nullptr},
      {PathStyle::windows, "//./Z:/x/tools", nullptr},
      {PathStyle::windows, "C:tools", nullptr},
      {PathStyle::windows, "c:inst\\..\\inst\\tools\\unixutils", nullptr},
      {PathStyle::posix, "/opt/velq", "/opt/velq"},
      {PathStyle::posix, "/opt/velq/", "/opt/velq"},
      {PathStyle::posix, "/", nullptr},
      {PathStyle::posix, "//", nullptr},
      {PathStyle::posix, "/opt/..", nullptr},
      {PathStyle::posix, "victim/sub/..", nullptr},
      {PathStyle::posix, "./", nullptr},
      {PathStyle::posix, "", nullptr},
      {PathStyle::posix, "C:tools", "C:tools"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    const auto target = api::removal_target(row.path, row.style);
    if (row.target) {
      ASSERT_TRUE(target) << target.error().message;
      EXPECT_EQ(*target, row.target);
    } else {
      EXPECT_FALSE(target) << *target;
    }
  }
}

TEST(RemovalBatchLine, Table) {
  struct Row {
    const char* command;
    const char* options;
    const char* path;
    const char* line;        // nullptr: refused
    std::size_t inside = 0;  // how much longer the longest path its removal meets is
  };
  // 259 characters, the longest path the command processor takes.
  const std::string longest = "C:\\" + std::string(256, 'x');
  const std::string longest_line = "@rd /s /q \"" + longest + "\"";
  const std::string too_long = longest + "y";
  const std::string shorter = "C:\\" + std::string(236, 'x');
  const std::string shorter_line = "@rd /s /q \"" + shorter + "\"";
  const Row rows[] = {
      {"rd", "/s /q", "C:\\Users\\me\\tools", "@rd /s /q \"C:\\Users\\me\\tools\""},
      {"rd", "/s /q", longest.c_str(), longest_line.c_str()},
      {"rd", "/s /q", too_long.c_str(), nullptr},
      {"rd", "/s /q", shorter.c_str(), shorter_line.c_str(), 20},
      {"rd", "/s /q", shorter.c_str(), nullptr, 21},
      {"rd", "/s /q", longest.c_str(), nullptr, 1},
      {"del", "/f /q", "C:\\a b\\f.txt", "@del /f /q \"C:\\a b\\f.txt\""},
      {"rd", "/s /q", "C:\\100%\\x", "@rd /s /q \"C:\\100%%\\x\""},
      {"rd", "/s /q", "C:\\dir\\", "@rd /s /q \"C:\\dir\\\\\""},
      {"rd", "/s /q", "C:\\a&b^c", "@rd /s /q \"C:\\a&b^c\""},
      {"rd", "/s /q", "C:\\x\" & del C:\\y", nullptr},
      {"rd", "/s /q", "C:\\!x!", nullptr},
      {"rd", "/s /q", "C:\\a\r\nb", nullptr},
      {"rd", "/s /q", "C:\\Users\\Jos\xc3\xa9\\tools", nullptr},
      {"del", "/f /q", "C:\\\xe6\x97\xa5\xe6\x9c\xac.txt", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.path) + " with paths inside " + std::to_string(row.inside) +
                 " characters longer");
    const auto line = api::removal_batch_line(row.command, row.options, row.path, row.inside);
    if (row.line) {
      ASSERT_TRUE(line) << line.error().message;
      EXPECT_EQ(*line, row.line);
    } else {
      EXPECT_FALSE(line);
    }
  }
}

// The same removals with the system's own command processor (on Windows;
// under wine its cmd.exe), on scratch trees.
class WithTheCommandProcessor : public Removal {
 protected:
  void SetUp() override {
    if (!on_windows) GTEST_SKIP() << "the command processor is Windows'";
    comspec = platform::env::get("COMSPEC");
    if (!comspec || comspec->empty() || !exists(*comspec))
      GTEST_SKIP() << "COMSPEC names no command processor";
    Removal::SetUp();
  }
  std::optional<std::string> comspec;
};

TEST_F(WithTheCommandProcessor, RemovesTreesAndFilesWhateverTheirNames) {
  for (const std::string name : {"plain", "two words", "100%PATH%", "R&D", "x^y (1)", "bang!",
                                 "s \xc3\xa4", "Jos\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac"}) {
    SCOPED_TRACE(name);
    const std::string tree = make_tree(name);
    expect_removal(tree, comspec, 300, "7b357ac9", 0, Not(HasSubstr("FATAL")));
    EXPECT_FALSE(exists(tree));
    const std::string file = dir / (name + ".txt");
    write(file, "x", 0400);
    expect_removal(file, comspec, 300, "0badf11e", 0, Not(HasSubstr("FATAL")), true);
    EXPECT_FALSE(exists(file));
  }
}

TEST_F(WithTheCommandProcessor, RefusesWhatWouldTakeMoreThanItNames) {
  const std::string victim = make_tree("victim");
  expect_removal(victim, comspec, 300, "0badf11e", 20, HasSubstr("is a directory"), true);
  expect_removal(victim + "\\bin\\..", comspec, 300, "7b357ac9", 20, HasSubstr("refusing"));
  EXPECT_TRUE(exists(base::path::join(victim, "bin\\tool.exe")));
  EXPECT_TRUE(exists(base::path::join(victim, "bin\\locked\\f")));
}

// wine shows no symbolic link whose target is missing, and its "rd /s"
// stops at the first directory it cannot remove yet reports success. A
// directory that shows no entry yet cannot be removed ends the removal at
// once, naming every such directory, whatever else is left: nothing is in
// use, so there is no wait and no notice to close programs.
TEST_F(WithTheCommandProcessor, HiddenLinksEndTheRemovalAtOnceWhateverElseIsLeft) {
  const std::string tree = dir / "tree";
  if (!installer_testing::links_can_be_made(tree)) GTEST_SKIP() << "no links can be made here";
  struct Row {
    const char* name;
    std::vector<std::string> holders;  // below the tree, each gets the link "gone"
    std::vector<std::string> files;    // below the tree
  };
  const Row rows[] = {
      {"the holder sorts first", {"a"}, {"b\\file"}},
      {"deeper, before and after files", {"a\\x", "c"}, {"a\\y\\file", "b\\file"}},
      {"nothing else is left", {"z"}, {"b\\file"}},
  };
  const std::string gone = dir / "soon-gone";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const std::string& file : row.files) {
      const std::string at = base::path::join(tree, file);
      ASSERT_TRUE(platform::files::make_dirs(base::path::parent(at)));
      write(at, "x");
    }
    {
      std::vector<std::string> holders;
      installer_testing::Test_links made;
      for (const std::string& holder : row.holders) {
        holders.push_back(base::path::join(tree, holder));
        ASSERT_TRUE(platform::files::make_dirs(holders.back()));
        ASSERT_TRUE(platform::files::make_dirs(gone));
        ASSERT_TRUE(made.make(gone, base::path::join(holders.back(), "gone")));
        ASSERT_TRUE(platform::files::remove_tree(gone));
      }
      Fake_clock fake;
      api::Removal_clock clock = fake.clock();
      int waits = 0;
      clock.sleep_seconds = [&](double seconds) {
        ++waits;
        fake.now += seconds;
      };
      ::testing::internal::CaptureStderr();
      const auto removed =
          api::delete_path_on_windows("bf9b5e5a", tree, 10, *comspec, "rd", "/s /q", clock);
      const std::string err = ::testing::internal::GetCapturedStderr();
      ASSERT_FALSE(removed);
      EXPECT_THAT(removed.error().message,
                  AllOf(HasSubstr("left " + base::join(holders, ", ") + ", which"),
                        HasSubstr("waiting cannot help")));
      EXPECT_EQ(waits, 0);
      EXPECT_THAT(err, Not(HasSubstr("Stuck")));
    }
    ASSERT_TRUE(platform::files::remove_tree(tree));
  }
}

// A file held open without shared deletion cannot be removed: the notice
// comes, and the removal is done once the file is let go (while the loop
// waits).
TEST_F(WithTheCommandProcessor, WaitsForAFileInUse) {
  const std::string tree = make_tree("busy");
  const std::string held = base::path::join(tree, "bin\\held.txt");
  write(held, "in use");
  Scoped_env temp("TEMP", dir / "tmp");
  Scoped_env env("COMSPEC", comspec);
  EXPECT_EXIT(
      {
        auto stream = std::make_unique<std::ifstream>(held);
        Fake_clock fake;
        api::Removal_clock clock = fake.clock();
        clock.sleep_seconds = [&](double seconds) {
          stream.reset();
          fake.now += seconds;
        };
        api::uninstall_directory_onerror_exit("7b357ac9", tree, 300, clock);
        startup::exit(0);
      },
      ::testing::ExitedWithCode(0),
      AllOf(times("Stuck during uninstallation of " + tree + "\n", 1), Not(HasSubstr("FATAL"))));
  EXPECT_FALSE(exists(tree));
}

}  // namespace
