#include "installer/api/uninstall_path.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/base/strings.hpp"
#include "installer/api/installer_test_support.hpp"
#include "common/platform/files.hpp"
#include "common/startup/startup.hpp"

namespace api = velq_install_api;
using installer_testing::Death_dir;
using installer_testing::Scoped_env;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Time that moves only when the removal loop waits.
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

// A stand-in for the Windows command processor. Called as "<it> /c <batch>",
// it checks the batch file's exact bytes and then takes the next step of
// its plan (the last step repeats): "print" reports files in use and ends
// with 0, "fail" ends with 2, "keep" ends with 0 silently without removing,
// "remove" removes the target and ends with 0. Each run adds one line to a
// count file.
class Fake_comspec {
 public:
  Fake_comspec(const Death_dir& dir, const std::string& target, const std::string& expected_line,
               const std::vector<std::string>& plan)
      : script_(dir / "fake-cmd.sh"), count_(dir / "count") {
    test_support_write(dir / "plan", base::join(plan, "\n") + "\n");
    const std::string text =
        "#!/bin/sh\n"
        "echo run >> '" +
        count_ +
        "'\n"
        "n=$(wc -l < '" +
        count_ +
        "')\n"
        "[ \"$1\" = /c ] || { echo \"bad first argument: $1\"; exit 97; }\n"
        "printf '%s' '" +
        expected_line +
        "' | cmp -s - \"$2\" ||"
        " { echo 'unexpected batch file content'; exit 98; }\n"
        "step=$(sed -n \"${n}p\" '" +
        (dir / "plan") +
        "')\n"
        "[ -n \"$step\" ] || step=$(tail -n 1 '" +
        (dir / "plan") +
        "')\n"
        "case \"$step\" in\n"
        "  print) printf 'The process cannot access the file because it is"
        " being used by another process.\\r\\n' ;;\n"
        "  fail) echo 'Access is denied.'; exit 2 ;;\n"
        "  keep) ;;\n"
        "  remove) rm -rf '" +
        target +
        "' ;;\n"
        "esac\n"
        "exit 0\n";
    test_support_write(script_, text, 0755);
  }
  const std::string& path() const { return script_; }
  std::size_t runs() const {
    auto text = platform::files::read(count_);
    return text ? occurrences(*text, "run") : 0;
  }

 private:
  static void test_support_write(const std::string& path, const std::string& text,
                                 unsigned mode = 0644) {
    ASSERT_TRUE(platform::files::write_atomic(path, text, mode));
  }
  std::string script_;
  std::string count_;
};

class UninstallDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!installer_testing::posix_host())
      GTEST_SKIP() << "the stand-in command processor is a POSIX shell script";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_TRUE(platform::files::make_dirs(dir / "tmp"));
  }

  // A small tree with a read-only file and a read-only directory.
  std::string make_tree(const std::string& name) {
    const std::string root = dir / name;
    EXPECT_TRUE(platform::files::make_dirs(root + "/bin/locked"));
    EXPECT_TRUE(platform::files::write_atomic(root + "/bin/tool.exe", "x", 0400));
    EXPECT_TRUE(platform::files::write_atomic(root + "/bin/locked/f", "y", 0400));
    EXPECT_TRUE(platform::files::set_permissions(root + "/bin/locked", 0500));
    return root;
  }

  std::vector<std::string> batch_files() const {
    return installer_testing::names_starting_with(dir / "tmp", "delpath_");
  }

  // Removes `target` in a child process that has `comspec` and time that
  // passes only while the retry loop waits; a removal that returns ends the
  // child with 0.
  void expect_removal(const std::string& target, const std::optional<std::string>& comspec,
                      double max_wait, const char* id, int exit_code,
                      const ::testing::Matcher<const std::string&>& output, bool file = false) {
    Scoped_env tmp("TMPDIR", dir / "tmp");
    Scoped_env env("COMSPEC", comspec);
    EXPECT_EXIT(
        {
          Fake_clock clock;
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
  EXPECT_FALSE(*platform::files::exists(target));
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
  EXPECT_TRUE(*platform::files::exists(target));
  EXPECT_EQ(batch_files(), std::vector<std::string>{});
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
  EXPECT_FALSE(*platform::files::exists(target));
}

TEST_F(UninstallDirectory, OneFileGoesThroughDel) {
  const std::string target = dir / "file.txt";
  ASSERT_TRUE(platform::files::write_atomic(target, "x", 0400));
  Fake_comspec cmd(dir, target, "@del /f /q \"" + target + "\"", {"print", "remove"});
  expect_removal(target, cmd.path(), 300, "0badf11e", 0,
                 times("Stuck during uninstallation of " + target + "\n", 1), true);
  EXPECT_EQ(cmd.runs(), 2u);
  EXPECT_FALSE(*platform::files::exists(target));
}

TEST_F(UninstallDirectory, PathsThatCouldChangeTheCommandAreRefused) {
  for (const char* name : {"quote\"d", "bang!", "line\nend"}) {
    SCOPED_TRACE(name);
    const std::string target = make_tree(name);
    Fake_comspec cmd(dir, target, "not reached", {"remove"});
    expect_removal(target, cmd.path(), 300, "7b357ac9", 20,
                   AllOf(HasSubstr("FATAL [7b357ac9]. The directory"),
                         HasSubstr("cannot be removed through the command processor")));
    EXPECT_EQ(cmd.runs(), 0u);
    EXPECT_TRUE(*platform::files::exists(target));
  }
  EXPECT_EQ(batch_files(), std::vector<std::string>{});
}

// Without a usable COMSPEC the tree goes without a batch file or a child.
TEST_F(UninstallDirectory, WithoutAUsableComspecTheProgramRemovesTheTree) {
  for (const std::optional<std::string>& comspec : {std::optional<std::string>(), {""}}) {
    SCOPED_TRACE(comspec ? "empty" : "unset");
    const std::string target = make_tree("plain");
    expect_removal(target, comspec, 300, "7b357ac9", 0, Not(HasSubstr("FATAL")));
    EXPECT_FALSE(*platform::files::exists(target));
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

TEST(RemovalBatchLine, Table) {
  struct Row {
    const char* command;
    const char* options;
    const char* path;
    const char* line;  // nullptr: refused
  };
  const Row rows[] = {
      {"rd", "/s /q", "C:\\Users\\me\\tools", "@rd /s /q \"C:\\Users\\me\\tools\""},
      {"del", "/f /q", "C:\\a b\\f.txt", "@del /f /q \"C:\\a b\\f.txt\""},
      {"rd", "/s /q", "C:\\100%\\x", "@rd /s /q \"C:\\100%%\\x\""},
      {"rd", "/s /q", "C:\\dir\\", "@rd /s /q \"C:\\dir\\\\\""},
      {"rd", "/s /q", "C:\\a&b^c", "@rd /s /q \"C:\\a&b^c\""},
      {"rd", "/s /q", "C:\\x\" & del C:\\y", nullptr},
      {"rd", "/s /q", "C:\\!x!", nullptr},
      {"rd", "/s /q", "C:\\a\r\nb", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    const auto line = api::removal_batch_line(row.command, row.options, row.path);
    if (row.line) {
      ASSERT_TRUE(line) << line.error().message;
      EXPECT_EQ(*line, row.line);
    } else {
      EXPECT_FALSE(line);
    }
  }
}

}  // namespace
