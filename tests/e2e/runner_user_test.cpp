// velq-install-user-runner run as a caller would, inside a fixture archive:
// what every component command starts (exact command line and
// environment), how the staged programs' ends become exit codes, the
// removal of the Unix utilities, and the program's own options.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <thread>

#include <fmt/format.h>

#include "common/base/path.hpp"
#include "common/base/strings.hpp"
#include "common/platform/exe_lookup.hpp"
#include "common/platform/files.hpp"
#include "installer_test_support.hpp"
#include "runner_fixture.hpp"
#include "runner_order.hpp"

namespace runner_test {
namespace {

namespace path = base::path;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

const std::string tmp_marker = "<the run's private temporary directory>";
const std::vector<std::string> default_log_args = {"--verbosity=warning", "--color=auto"};

std::string nat(std::string_view relative) { return path::to_native_separators(relative); }

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class User_runner : public ::testing::Test {
 protected:
  std::vector<std::string> location_args(const std::string& prefix) const {
    return {"--prefix", prefix, "--staging-files", archive.staging};
  }
  using Vars = std::vector<std::pair<std::string, std::string>>;

  // The user runner with the component command, the prefix (the fixture's
  // when empty) and the staging files, then `extra`; the environment is
  // the fixture's with `vars` set.
  test_support::Program_run run_command(const std::string& command,
                                        const std::vector<std::string>& extra = {},
                                        const std::string& prefix = "",
                                        const Vars& vars = {}) const {
    base::EnvMap env = archive.env;
    for (const auto& [name, value] : vars) env.set(name, value);
    test_support::Run_options options;
    options.env = env;
    return archive.run(
        user_runner,
        concat(concat({command}, location_args(prefix.empty() ? archive.prefix : prefix)), extra),
        options);
  }
  std::string share(const std::string& component, std::string_view rel = "") const {
    const std::string dir = archive.staged(component, "", true);
    return rel.empty() ? path::rem_empty_seg(dir) : path::join(dir, nat(rel));
  }
  std::string generic(const std::string& component, std::string_view rel) const {
    return archive.staged(component, rel, false);
  }
  std::string in_prefix(std::string_view rel, const std::string& prefix = "") const {
    return path::join(prefix.empty() ? archive.prefix : prefix, nat(rel));
  }

  // The staged program's command line after the interpreter, for the
  // commands that start one; none for the others.
  std::optional<std::vector<std::string>> expected_command(const std::string& command,
                                                           const std::string& prefix = "") const {
    const std::string p = prefix.empty() ? archive.prefix : prefix;
    if (command == "install-user-offline-unixutils")
      return concat(
          concat({generic("staging-unixutils", "windows_install.bc")}, default_log_args),
          {"--tmp-dir", tmp_marker, "--velq-confdir-exe",
           share("staging-velqconfdir", "bin/velq-confdir.exe"), "--target-msys2-dir",
           in_prefix("tools/MSYS2", p), "--target-sh", in_prefix("tools/unixutils/bin/sh.exe", p),
           "--msys2-base-exe", share("offline-unixutils", "bin/msys2-base.sfx.exe")});
    if (command == "install-user-offline-opamshim")
      return concat(concat({generic("offline-opamshim", "install_user.bc")}, default_log_args),
                    {"--opam-putenv-exe", share("staging-opam64", "bin/opam-putenv.exe"),
                     "--opam-exe", share("staging-opam64", "bin/opam.exe"), "--with-velq-exe",
                     share("staging-withvelq", "bin/with-velq.exe"), "--target-dir", p});
    if (command == "install-user-offline-desktop-full")
      return concat(concat({generic("offline-desktop-full", "install.bc")}, default_log_args),
                    {"--withvelq-source-dir", share("staging-withvelq"), "--global-install-dir",
                     share("staging-desktop-full", "install"), "--global-compile-dir",
                     share("staging-desktop-full", "compile"), "--target-dir", p});
    if (command == "uninstall-user-offline-desktop-full")
      return concat(concat({generic("offline-desktop-full", "uninstall.bc")}, default_log_args),
                    {"--target-dir", p});
    if (command == "install-user-ocamlcompiler-network")
      return concat({generic("ocamlcompiler-common", "setup_userprofile.bc"), "--control-dir", p,
                     "--msys2-dir", in_prefix("tools/MSYS2", p), "--target-abi", "windows_x86_64",
                     "--velq-dir", share("ocamlcompiler-common", "velqdir"), "--temp-dir",
                     tmp_marker, "--scripts-dir", share("ocamlcompiler-common"), "--vc-redist-exe",
                     archive.root + "vc_redist.velq-target-abi.exe"},
                    default_log_args);
    if (command == "uninstall-user-ocamlcompiler-network")
      return concat({generic("ocamlcompiler-common", "uninstall_userprofile.bc"), "--control-dir",
                     p, "--scripts-dir", share("ocamlcompiler-common")},
                    default_log_args);
    return std::nullopt;
  }

  // The recorded command line matches `expected` after the interpreter;
  // the private temporary directory stands in `expected` as tmp_marker.
  // The interpreter as the runner names it: without the executable suffix
  // that the process layer adds on Windows.
  std::string interpreter_named() const {
    return archive.staged("staging-ocamlrun", "bin/ocamlrun", true);
  }

  void expect_command(const Record& record, const std::vector<std::string>& expected) const {
    ASSERT_FALSE(record.argv.empty());
    const std::string& interpreter = record.argv.front();
    EXPECT_TRUE(interpreter == interpreter_named() || interpreter == archive.interpreter())
        << interpreter;
    std::vector<std::string> rest(record.argv.begin() + 1, record.argv.end());
    ASSERT_EQ(rest.size(), expected.size()) << ::testing::PrintToString(rest);
    for (std::size_t i = 0; i < rest.size(); ++i) {
      if (expected[i] != tmp_marker) {
        EXPECT_EQ(rest[i], expected[i]) << "word " << i + 1;
        continue;
      }
      EXPECT_EQ(path::parent(rest[i]), path::to_dir_path(archive.tmp())) << rest[i];
      EXPECT_TRUE(path::basename(rest[i]).starts_with("path_eval_")) << rest[i];
    }
  }

  Runner_archive archive;
};

TEST_F(User_runner, EveryCommandStartsExactlyItsStagedProgram) {
  archive.env.unset("OCAMLRUNPARAM");
  archive.env.unset("OCAMLLIB");
  // What every staged program sees: the runner's environment with the
  // interpreter's variables, and the stub libraries ahead of the search path.
  std::map<std::string, std::string, Name_less> child_env;
  for (const auto& [name, value] : archive.env.entries()) child_env[name] = value;
  child_env["PATH"] = archive.stublibs() + ";" + *archive.env.get("PATH");
  child_env["OCAMLRUNPARAM"] = "b";
  child_env["OCAMLLIB"] = archive.lib_ocaml();

  for (const auto& command : concat(with_prefix("install-user-", install_order),
                                    with_prefix("uninstall-user-", uninstall_order))) {
    if (command == "uninstall-user-offline-unixutils") continue;  // removes directories itself
    SCOPED_TRACE(command);
    const auto ran = run_command(command);
    EXPECT_EQ(ran.exit_code, 0) << ran.err;
    EXPECT_THAT(ran.out, IsEmpty());
    EXPECT_THAT(ran.err, IsEmpty());
    const auto expected = expected_command(command);
    const auto record = archive.record();
    ASSERT_EQ(record.has_value(), expected.has_value());
    if (!expected) continue;
    expect_command(*record, *expected);
    if (windows) {
      // The Windows loader adds variables of its own to every process.
      for (const auto& [name, value] : child_env) {
        ASSERT_TRUE(record->env.contains(name)) << name;
        EXPECT_EQ(record->env.at(name), value) << name;
      }
    } else {
      EXPECT_EQ(record->env, child_env);
    }
    EXPECT_THAT(archive.leftover_temp_dirs(), IsEmpty());
  }
}

TEST_F(User_runner, StagedProgramsGetTheInterpreterEnvironment) {
  const std::string inherited = *archive.env.get("PATH");
  Vars vars = {{"OCAMLLIB", "/elsewhere/lib/ocaml"},
               {"OCAMLRUNPARAM", ""},
               {"RUNNER_TEST_MARK", "kept as it is"}};
  // A second spelling of the search path only exists where names have case.
  if (!windows) vars.emplace_back("Path", "/not/this/one");
  const auto ran = run_command("install-user-offline-opamshim", {}, "", vars);
  ASSERT_EQ(ran.exit_code, 0) << ran.err;
  const auto record = archive.record();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->env.at("OCAMLLIB"), archive.lib_ocaml());
  EXPECT_EQ(record->env.at("OCAMLRUNPARAM"), "b");
  EXPECT_EQ(record->env.at("PATH"), archive.stublibs() + ";" + inherited);
  EXPECT_EQ(record->env.at("RUNNER_TEST_MARK"), "kept as it is");
  if (!windows) {
    EXPECT_FALSE(record->env.contains("Path"));
  }
}

TEST_F(User_runner, HowAStagedProgramEndsGivesTheExitCode) {
  const std::string command = "install-user-offline-desktop-full";
  const std::string words = base::join(*expected_command(command), " ");
  struct Row {
    const char* name;
    std::function<void()> prepare;
    std::string end;            // PACKAGE_TEST_END
    std::string fatal;          // expected on standard error; empty: nothing at all
    std::string reason_suffix;  // the end of the fatal line's message
  };
  const std::vector<Row> rows = {
      {"exits with 1", [] {}, "1", "FATAL [98b534b7]. The command " + words,
       " exited with status 1\n\n"},
      {"halts with 23: its own message suffices", [] {}, "23", "", ""},
      {"halts with 24", [] {}, "24", "", ""},
      {"its bytecode file is missing",
       [&] {
         ASSERT_TRUE(platform::files::remove_file(generic("offline-desktop-full", "install.bc")));
       },
       "", "FATAL [98b534b7]. The command " + words, " exited with status 127\n\n"},
      {"the staged interpreter is missing",
       [&] { ASSERT_TRUE(platform::files::remove_file(archive.interpreter())); }, "",
       "FATAL [41d4fc65]. The command " + words + " could not be run due to: ", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.prepare();
    const auto ran = run_command(command, {}, "", {{"PACKAGE_TEST_END", row.end}});
    EXPECT_EQ(ran.exit_code, 20);
    if (row.fatal.empty()) {
      EXPECT_THAT(ran.err, IsEmpty());
    } else {
      // The interpreter may have said why before.
      EXPECT_THAT(ran.err, HasSubstr(row.fatal));
      EXPECT_TRUE(ran.err.ends_with(text_output(row.reason_suffix))) << ran.err;
    }
    EXPECT_THAT(archive.leftover_temp_dirs(), IsEmpty());
  }
}

TEST_F(User_runner, AKilledStagedProgramEndsTheRunnerWith20) {
  if (windows) GTEST_SKIP() << "the stand-in interpreter cannot be killed by a signal";
  const auto ran = run_command("uninstall-user-offline-desktop-full", {}, "",
                               {{"PACKAGE_TEST_END", "signal 9"}});
  EXPECT_EQ(ran.exit_code, 20);
  EXPECT_EQ(ran.err, "FATAL [dc5eac2d]. The command " +
                         base::join(*expected_command("uninstall-user-offline-desktop-full"), " ") +
                         " terminated from a signal 9\n\n");
  EXPECT_THAT(archive.leftover_temp_dirs(), IsEmpty());
}

TEST_F(User_runner, SuccessLinesFollowTheLogLevel) {
  const std::string command = "install-user-offline-opamshim";
  const auto command_words = [&](const std::string& level) {
    auto words = *expected_command(command);
    words[1] = "--verbosity=" + level;
    return words;
  };
  // Log lines name the program as it was started.
  const std::string info_header = platform::exe_name(user_runner) + ": [INFO] ";
  const auto at_info = run_command(command, {"--verbosity=info"});
  ASSERT_EQ(at_info.exit_code, 0) << at_info.err;
  EXPECT_THAT(at_info.err,
              HasSubstr(info_header + "Running bytecode with: " +
                        base::join(concat({interpreter_named()}, command_words("info")), " ")));
  EXPECT_THAT(at_info.err, HasSubstr(info_header + "The command " +
                                     generic("offline-opamshim", "install_user.bc") +
                                     text_output(" ran successfully\n")));
  const auto at_debug = run_command(command, {"-v", "-v"});
  ASSERT_EQ(at_debug.exit_code, 0) << at_debug.err;
  EXPECT_THAT(at_debug.err, HasSubstr("The command " + base::join(command_words("debug"), " ") +
                                      text_output(" ran successfully\n")));
}

TEST_F(User_runner, UnixUtilitiesRemovalDeletesItsTreesAndAnEmptyTools) {
  struct Row {
    const char* name;
    std::vector<std::string> files;  // below the prefix
    bool tools_stays;
  };
  const Row rows[] = {
      {"both trees", {"tools/unixutils/bin/sh.exe", "tools/MSYS2/usr/bin/x"}, false},
      {"nothing there", {}, false},
      {"tools holds more", {"tools/unixutils/bin/sh.exe", "tools/other/keep"}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const auto& file : row.files) test_support::write_file(in_prefix(file), "x");
    const auto ran = run_command("uninstall-user-offline-unixutils");
    EXPECT_EQ(ran.exit_code, 0) << ran.err;
    EXPECT_THAT(ran.err, IsEmpty());
    EXPECT_FALSE(archive.record());
    for (const char* tree : {"tools/unixutils", "tools/MSYS2"})
      EXPECT_EQ(platform::files::exists(in_prefix(tree)), base::Result<bool>(false)) << tree;
    EXPECT_EQ(platform::files::exists(in_prefix("tools")), base::Result<bool>(row.tools_stays));
    if (row.tools_stays) {
      EXPECT_EQ(test_support::read_file(in_prefix("tools/other/keep")), "x");
    }
    EXPECT_THAT(archive.leftover_temp_dirs(), IsEmpty());
    ASSERT_TRUE(platform::files::remove_tree(archive.prefix));
  }
}

// Uninstalls of one prefix started at once (from two terminals, say) each
// end as a lone one does, whichever of them takes an entry first: an entry
// that another one removed meanwhile is removed. A tree of read-only files,
// as tools leave them.
TEST_F(User_runner, UninstallsOfOnePrefixAtOnceEachSucceed) {
  if (windows)
    GTEST_SKIP() << "Windows keeps a file that one removal deletes until its handle closes: the "
                    "others wait for it as for a file in use";
  constexpr int uninstalls = 3;
  archive.program(user_runner);
  // Each round starts them a little further apart, so that one's walk
  // meets another's removal at other moments.
  for (int apart_ms = 0; apart_ms <= 30; apart_ms += 2) {
    SCOPED_TRACE(fmt::format("started {} ms apart", apart_ms));
    for (const char* tree : {"tools/unixutils", "tools/MSYS2/usr"})
      for (int d = 0; d < 40; ++d)
        for (int f = 0; f < 5; ++f)
          test_support::write_file(in_prefix(fmt::format("{}/d{}/e{}/f", tree, d, f)), "x", 0444);
    std::vector<std::future<test_support::Program_run>> runs;
    for (int i = 0; i < uninstalls; ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(apart_ms));
      runs.push_back(std::async(
          std::launch::async, [this] { return run_command("uninstall-user-offline-unixutils"); }));
    }
    for (auto& run : runs) {
      const auto ran = run.get();
      EXPECT_EQ(ran.exit_code, 0) << ran.err;
      EXPECT_THAT(ran.err, IsEmpty());
    }
    EXPECT_EQ(platform::files::exists(in_prefix("tools")), base::Result<bool>(false));
  }
}

// Started by a bare name from PATH, the runner's "archive" is the one it
// lies in, also from below a directory that holds an archive of its own.
TEST_F(User_runner, StartedByABareNameTheArchiveIsTheRunnersOwn) {
  archive.program(user_runner);
  const std::string planted = path::to_dir_path(archive.dir / "planted");
  test_support::write_file(planted + ".archivetree", "");
  const std::string deeper = planted + nat("sub/deeper");
  ASSERT_TRUE(platform::files::make_dirs(deeper));
  base::EnvMap env = archive.env;
  env.set("PATH", path::rem_empty_seg(archive.root));
  test_support::Run_options options;
  options.env = env;
  options.cwd = deeper;
  const std::string command = "install-user-ocamlcompiler-network";
  std::vector<std::string> argv{std::string(user_runner), command};
  for (const auto& arg : location_args(archive.prefix)) argv.push_back(arg);
  ASSERT_TRUE(platform::files::remove_file(archive.dir / "record"));
  const auto ran = test_support::run_program(argv, options);
  ASSERT_EQ(ran.exit_code, 0) << ran.err;
  const auto record = archive.record();
  ASSERT_TRUE(record);
  expect_command(*record, *expected_command(command));
}

// With "tools" a link to another directory, the trees below it lie outside
// the prefix: nothing is removed.
TEST_F(User_runner, UnixUtilitiesRemovalStaysInsideThePrefix) {
  const std::string elsewhere = archive.dir / "elsewhere";
  for (const char* file : {"unixutils/bin/sh.exe", "MSYS2/usr/bin/x"})
    test_support::write_file(path::join(elsewhere, nat(file)), "x");
  ASSERT_TRUE(platform::files::make_dirs(archive.prefix));
  installer_testing::Test_links made;
  if (!made.make(elsewhere, in_prefix("tools")))
    GTEST_SKIP() << "no symbolic links can be made here";
  const auto ran = run_command("uninstall-user-offline-unixutils");
  EXPECT_EQ(ran.exit_code, 20);
  EXPECT_THAT(ran.err, HasSubstr("FATAL [7b357ac9]."));
  EXPECT_THAT(ran.err, HasSubstr("which is not inside"));
  EXPECT_EQ(tree_listing(elsewhere),
            "MSYS2 -\nMSYS2/usr -\nMSYS2/usr/bin -\nMSYS2/usr/bin/x 1\n"
            "unixutils -\nunixutils/bin -\nunixutils/bin/sh.exe 1");
  EXPECT_FALSE(archive.record());
}

// A link inside a tree, to a file or to a directory elsewhere: nothing it
// leads to is removed or changed. Windows removes a link as a link before
// the command processor's "rd /s" runs; wine cannot remove a Unix link as a
// link at all, so there the removal stops at once (20) with the tree as it
// was, and without the wait for programs to close.
TEST_F(User_runner, UnixUtilitiesRemovalLeavesWhatALinkInATreeLeadsTo) {
  const std::string elsewhere = archive.dir / "elsewhere";
  test_support::write_file(path::join(elsewhere, nat("keep/file")), "x");
  ASSERT_TRUE(platform::files::make_dirs(path::join(elsewhere, "empty")));
  const std::string elsewhere_listing = tree_listing(elsewhere);
  if (!installer_testing::links_can_be_made(archive.prefix))
    GTEST_SKIP() << "no symbolic links can be made here";
  struct Row {
    const char* name;
    const char* target;  // below elsewhere
  };
  const Row rows[] = {
      {"directory link", "keep"},
      {"link to an empty directory", "empty"},
      {"file link", "keep/file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const char* file : {"tools/unixutils/bin/sh.exe", "tools/MSYS2/usr/bin/x"})
      test_support::write_file(in_prefix(file), "x");
    const std::string link = in_prefix("tools/unixutils/bin/out");
    {
      installer_testing::Test_links made;
      ASSERT_TRUE(made.make(path::join(elsewhere, nat(row.target)), link));
      const std::string before = tree_listing(archive.prefix);
      const auto ran = run_command("uninstall-user-offline-unixutils");
      EXPECT_EQ(tree_listing(elsewhere), elsewhere_listing);
      EXPECT_THAT(ran.err, Not(HasSubstr("Stuck")));
      if (windows) {
        EXPECT_EQ(ran.exit_code, 20) << ran.err;
        EXPECT_THAT(ran.err, HasSubstr("FATAL [7b357ac9]."));
        EXPECT_THAT(ran.err, HasSubstr(link));
        EXPECT_EQ(tree_listing(archive.prefix), before);
        EXPECT_TRUE(platform::files::is_symlink(link).value_or(false));
      } else {
        EXPECT_EQ(ran.exit_code, 0) << ran.err;
        EXPECT_EQ(platform::files::exists(in_prefix("tools")), base::Result<bool>(false));
      }
    }
    ASSERT_TRUE(platform::files::remove_tree(archive.prefix));
  }
}

// A link whose target is gone. Natively it goes as a link. wine shows no
// such link at all, so nothing finds it before the removal, and neither
// route can delete the directory that holds it. "rd /s" stops there and
// still reports success, and the removal done here stops there too: when
// the directory sorts before others, their files stay. Either way the
// removal stops at once naming that directory, without the wait for
// programs to close (nothing is in use, whatever else is left).
TEST_F(User_runner, UnixUtilitiesRemovalWithALinkWhoseTargetIsGone) {
  if (!installer_testing::links_can_be_made(archive.prefix))
    GTEST_SKIP() << "no symbolic links can be made here";
  const struct {
    const char* name;
    Vars vars;
  } routes[] = {
      {"through the command processor", {}},
      {"removed directly", {{"COMSPEC", ""}}},
  };
  const struct {
    const char* name;
    const char* holder;  // below the prefix, the directory of the link "gone"
    std::vector<const char*> files;
    const char* left_under_wine;  // the listing of "tools" afterwards
  } layouts[] = {
      {"deep, after the files beside it",
       "tools/MSYS2/usr/bin",
       {"tools/unixutils/bin/sh.exe", "tools/MSYS2/usr/bin/env", "tools/MSYS2/etc/profile"},
       "MSYS2 -\nMSYS2/usr -\nMSYS2/usr/bin -"},
      {"in the directory that sorts first",
       "tools/MSYS2/a",
       {"tools/unixutils/bin/sh.exe", "tools/MSYS2/b/file"},
       "MSYS2 -\nMSYS2/a -\nMSYS2/b -\nMSYS2/b/file 1"},
  };
  const std::string target = archive.dir / "soon-gone";
  for (const auto& layout : layouts) {
    const std::string holder = in_prefix(layout.holder);
    const std::string link = path::join(holder, "gone");
    for (const auto& route : routes) {
      SCOPED_TRACE(fmt::format("{}, {}", layout.name, route.name));
      for (const char* file : layout.files) test_support::write_file(in_prefix(file), "x");
      {
        installer_testing::Test_links made;
        ASSERT_TRUE(platform::files::make_dirs(target));
        ASSERT_TRUE(platform::files::make_dirs(holder));
        ASSERT_TRUE(made.make(target, link));
        ASSERT_TRUE(platform::files::remove_tree(target));
        const auto ran = run_command("uninstall-user-offline-unixutils", {}, "", route.vars);
        EXPECT_THAT(ran.err, Not(HasSubstr("Stuck")));
        if (windows) {
          EXPECT_EQ(ran.exit_code, 20) << ran.err;
          EXPECT_THAT(ran.err, HasSubstr("FATAL [bf9b5e5a]."));
          EXPECT_THAT(ran.err, HasSubstr(holder));
          EXPECT_EQ(tree_listing(in_prefix("tools")), layout.left_under_wine);
        } else {
          EXPECT_EQ(ran.exit_code, 0) << ran.err;
          EXPECT_EQ(platform::files::exists(in_prefix("tools")), base::Result<bool>(false));
        }
      }
      ASSERT_TRUE(platform::files::remove_tree(archive.prefix));
    }
  }
}

// Prefixes of two forms that only Windows has. One relative to the
// current directory of its drive ("C:tools\..") is joined to that
// directory, as a relative one is to the current directory, and the
// commands act on what it names. One in the device namespace
// ("\\.\C:\...") cannot be given to the command processor: the removal
// is refused at once, with the tree as it was and no wait for programs to
// close.
TEST_F(User_runner, PrefixesOfTheFormsWindowsAlone) {
  if (!windows) GTEST_SKIP() << "drives and the device namespace are Windows'";
  const std::string cwd = archive.dir / "cwd";
  ASSERT_TRUE(platform::files::make_dirs(cwd));
  test_support::Run_options options;
  options.cwd = cwd;
  const std::string drive_relative = archive.dir.path().substr(0, 2) + "inst\\..\\inst";
  const std::string made_absolute = path::join(cwd, "inst\\..\\inst");
  const std::string opamshim = "install-user-offline-opamshim";
  const auto installed =
      archive.run(user_runner, concat({opamshim}, location_args(drive_relative)), options);
  ASSERT_EQ(installed.exit_code, 0) << installed.err;
  const auto record = archive.record();
  ASSERT_TRUE(record);
  expect_command(*record, *expected_command(opamshim, made_absolute));

  const std::string unixutils = "uninstall-user-offline-unixutils";
  test_support::write_file(path::join(cwd, "inst\\tools\\unixutils\\bin\\sh.exe"), "x");
  const auto removed =
      archive.run(user_runner, concat({unixutils}, location_args(drive_relative)), options);
  EXPECT_EQ(removed.exit_code, 0) << removed.err;
  EXPECT_EQ(platform::files::exists(path::join(cwd, "inst\\tools")), base::Result<bool>(false));

  for (const char* file : {"tools/unixutils/bin/sh.exe", "tools/MSYS2/usr/bin/x"})
    test_support::write_file(in_prefix(file), "x");
  const std::string before = tree_listing(archive.prefix);
  const auto refused = run_command(unixutils, {}, "\\\\.\\" + archive.prefix);
  EXPECT_EQ(refused.exit_code, 20) << refused.err;
  EXPECT_THAT(refused.err, HasSubstr("FATAL [7b357ac9]."));
  EXPECT_THAT(refused.err, HasSubstr("command processor"));
  EXPECT_THAT(refused.err, Not(HasSubstr("Stuck")));
  EXPECT_EQ(tree_listing(archive.prefix), before);
}

TEST_F(User_runner, AComponentCommandNeedsExactlyOneStagingSource) {
  const auto neither =
      archive.run(user_runner, {"install-user-offline-opamshim", "--prefix", archive.prefix});
  EXPECT_EQ(neither.exit_code, 21);
  EXPECT_THAT(neither.err, HasSubstr("FATAL [a7fc52e2]."));
  const auto both = archive.run(
      user_runner, {"install-user-offline-opamshim", "--prefix", archive.prefix, "--staging-files",
                    archive.staging, "--opam-context", archive.staging});
  EXPECT_EQ(both.exit_code, 21);
  EXPECT_THAT(both.err, HasSubstr("FATAL [d8badf27]."));
  EXPECT_FALSE(archive.record());
  EXPECT_THAT(archive.leftover_temp_dirs(), IsEmpty());
}

TEST_F(User_runner, CommandLineErrorsEndWith124AndStartNothing) {
  const std::vector<std::vector<std::string>> rows = {
      {"no-such-command"},
      {"install-user-offline-opamshim", "--staging-files", archive.staging},
      {"install-user-offline-opamshim", "--no-such-option", "--prefix", archive.prefix,
       "--staging-files", archive.staging},
      {"install-user-offline-opamshim", "--verbosity=loud", "--prefix", archive.prefix,
       "--staging-files", archive.staging},
  };
  for (const auto& args : rows) {
    SCOPED_TRACE(base::join(args, " "));
    const auto ran = archive.run(user_runner, args);
    EXPECT_EQ(ran.exit_code, 124);
    EXPECT_THAT(ran.err, HasSubstr(std::string(user_runner)));
    EXPECT_FALSE(archive.record());
    EXPECT_FALSE(platform::files::exists(archive.prefix).value_or(true));
  }
}

TEST_F(User_runner, WithoutCommandTheManualIsShown) {
  const auto ran = archive.run(user_runner, {});
  EXPECT_EQ(ran.exit_code, 0);
  EXPECT_THAT(ran.out, HasSubstr("install-user-offline-opamshim"));
  EXPECT_THAT(ran.out, HasSubstr("the user CLI installer"));
  EXPECT_FALSE(archive.record());
}

TEST_F(User_runner, CommandsInRegistryOrder) {
  const auto ran = archive.run(user_runner, {"help", "topics"});
  ASSERT_EQ(ran.exit_code, 0) << ran.err;
  const auto expected =
      concat(concat({"topics", "help"}, with_prefix("install-user-", install_order)),
             with_prefix("uninstall-user-", uninstall_order));
  ASSERT_EQ(expected.size(), 26u);  // "topics" and the group's 25 commands
  EXPECT_THAT(base::split(base::trim(base::replace_all(ran.out, "\r\n", "\n")), "\n"),
              ElementsAreArray(expected));
}

TEST_F(User_runner, AwkwardArgumentsReachTheStagedProgramUnchanged) {
  // Blanks, quotes and the command processor's "%", "!" and "&"; Windows
  // names cannot hold a double quote.
  const std::string awkward = windows ? "in st'a%PATH%!x&y" : "in st'a\"b%PATH%!x&y";
  // Past the old Windows limit of 260 characters, files below it included.
  std::string long_prefix = archive.dir / "long";
  while (long_prefix.size() < 280) long_prefix = path::join(long_prefix, std::string(40, 'p'));
  // Short enough for the command processor, with files three levels below
  // each tree past its 259 characters.
  std::string prefix_236 = archive.dir / "mid";
  while (prefix_236.size() + 41 < 236) prefix_236 = path::join(prefix_236, std::string(40, 'm'));
  prefix_236 += std::string(236 - prefix_236.size(), 'm');
  const struct {
    const char* name;
    std::string prefix;
  } prefixes[] = {
      {"awkward prefix", archive.dir / awkward},
      {"prefix inside the staging directory", path::join(archive.staging, "inst")},
      {"prefix longer than 260 characters", long_prefix},
      {"prefix of 236 characters", prefix_236},
  };
  archive.program(user_runner);
  for (const auto& p : prefixes) {
    SCOPED_TRACE(p.name);
    ASSERT_TRUE(platform::files::make_dirs(path::parent(p.prefix)));
    const std::vector<std::string> untouched = {p.prefix, archive.tmp(), archive.dir / "record"};
    const std::string before = tree_listing(archive.dir.path(), untouched);
    for (const char* command :
         {"install-user-offline-desktop-full", "install-user-offline-unixutils"}) {
      const auto ran = run_command(command, {}, p.prefix);
      EXPECT_EQ(ran.exit_code, 0) << ran.err;
      const auto record = archive.record();
      ASSERT_TRUE(record);
      expect_command(*record, *expected_command(command, p.prefix));
    }
    for (const char* file :
         {"tools/unixutils/bin/sh.exe", "tools/MSYS2/usr/bin/env.exe", "tools/MSYS2/x", "other"})
      test_support::write_file(in_prefix(file, p.prefix), "x");
    const auto removed = run_command("uninstall-user-offline-unixutils", {}, p.prefix);
    EXPECT_EQ(removed.exit_code, 0) << removed.err;
    EXPECT_EQ(platform::files::exists(in_prefix("tools", p.prefix)), base::Result<bool>(false));
    EXPECT_EQ(test_support::read_file(in_prefix("other", p.prefix)), "x");
    EXPECT_EQ(tree_listing(archive.dir.path(), untouched), before);
  }
}

TEST_F(User_runner, LargeOutputOfAStagedProgramPassesThrough) {
  constexpr std::size_t bytes = 100u << 20;
  const auto ran = run_command("install-user-offline-opamshim", {}, "",
                               {{"PACKAGE_TEST_OUTPUT_BYTES", std::to_string(bytes)}});
  EXPECT_EQ(ran.exit_code, 0) << ran.err;
  EXPECT_EQ(ran.out.size(), bytes);
  EXPECT_EQ(ran.out.find_first_not_of('x'), std::string::npos);
}

}  // namespace
}  // namespace runner_test
