// `velq init` and the launcher's first use with the real embedded scripts and
// Debian's opam, on a machine with no opam root. The programs are test builds
// whose repository addresses name the local repositories that the set-up
// test makes (tests/scripts/opam/make-opam-repositories.sh); Debian's OCaml
// is the system compiler of the installation.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "common/base/path.hpp"
#include "common/base/strings.hpp"
#include "common/platform/exe_lookup.hpp"
#include "common/platform/file_copy.hpp"
#include "common/platform/files.hpp"
#include "exec_args.hpp"
#include "runtime/c_abi/c_abi.hpp"
#include "runtime/embedded/velq_runtimescripts.hpp"
#include "test_support.hpp"

namespace {

using Args = std::vector<std::string>;

class OpamReal : public ::testing::Test {
 protected:
  OpamReal() : OpamReal(std::string()) {}
  // The test works in `dir`; in a scratch directory of its own when empty.
  explicit OpamReal(const std::string& dir) : base_(dir.empty() ? dir_.path() : dir) {}

  void SetUp() override {
    opam_ = platform::find_executable("opam").value_or("");
    ocaml_ = platform::find_executable("ocaml").value_or("");
    if (opam_.empty() || ocaml_.empty())
      GTEST_SKIP() << "Debian's opam and OCaml are not installed (scripts/setup.sh installs them)";
    env_ = test_support::isolated_env(home_);
    // The installation home where the shell library also looks for it
    // without an installation variables file.
    env_.set("OmbrixOCamlVarsVersion", "2");
    env_.set("OmbrixOCamlVersion", "2.1.1");
    env_.set("OmbrixOCamlHome", inst_);
    env_.set("OPAMROOT", root_);
    // A Visual Studio record, which this machine has no use for.
    test_support::write_file(home_ + "/.local/share/velq/vsstudio.dir.txt", base_ + "/vs\n");
    test_support::write_file(base_ + "/vs/Common7/Tools/VsDevCmd.bat", "@echo off\n");
    // Debian's OCaml and opam as the installation's own.
    for (const char* tool : {"ocaml", "ocamlc", "ocamlopt", "opam"}) {
      auto found = platform::find_executable(tool);
      ASSERT_TRUE(found) << tool;
      test_support::write_file(inst_ + "/bin/" + tool, "#!/bin/sh\nexec " + *found + " \"$@\"\n",
                               0755);
    }
    // The launcher that wraps the switches' package builds.
    ASSERT_TRUE(platform::file_copy::copy_streamed(VELQ_LOCAL_REPOS_WITH_VELQ,
                                                   inst_ + "/bin/with-velq", 0755, 1 << 20));
    auto version = run({ocaml_, "-version"});
    ASSERT_EQ(version.exit_code, 0);
    ocaml_version_line_ = base::trim(version.out);
  }

  test_support::Program_run run(const Args& argv, const std::string& cwd = "") const {
    test_support::Run_options options;
    options.env = env_;
    if (!cwd.empty()) options.cwd = cwd;
    return test_support::run_program(argv, options);
  }
  // Debian's opam on the test's root.
  test_support::Program_run opam(Args args) const {
    args.insert(args.begin(), opam_);
    args.insert(args.end(), {"--root", root_});
    return run(args);
  }

  void expect_working_switch(const std::string& name) const {
    auto list = opam({"switch", "list"});
    EXPECT_EQ(list.exit_code, 0) << list.err;
    EXPECT_NE(list.out.find(name), std::string::npos) << list.out;
    auto ocaml = opam({"exec", "--switch", name, "--", "ocaml", "-version"});
    EXPECT_EQ(ocaml.exit_code, 0) << ocaml.err;
    EXPECT_EQ(base::trim(ocaml.out), ocaml_version_line_);
  }

  // What the switch script gives a playground: its variable, its settings
  // in effect where opam gives its environment, the wrapped builds, the
  // pins, and every package of the invariant a root.
  void expect_complete_playground() const {
    auto abi = opam({"var", "velq-abi", "--switch", "playground"});
    EXPECT_EQ(abi.exit_code, 0) << abi.err;
    EXPECT_EQ(base::trim(abi.out), velq_c_probe::c_abi::v3::get_abi_name().value_or("?"));
    auto exec = opam({"exec", "--switch", "playground", "--", "sh", "-c", "echo \"$PATH\""});
    EXPECT_NE(exec.out.find(":" + inst_ + "/bin:"), std::string::npos) << exec.out << exec.err;
    auto wrap = opam({"option", "wrap-build-commands", "--switch", "playground"});
    EXPECT_NE(wrap.out.find("with-velq"), std::string::npos) << wrap.out << wrap.err;
    auto roots = opam({"list", "--roots", "--short", "--switch", "playground"});
    EXPECT_EQ(roots.out, "conf-withvelq\nocaml-system\n") << roots.err;
    const std::string playground = root_ + "/playground";
    EXPECT_NE(test_support::read_file(playground + "/.opam-switch/switch-state")
                  .find("  \"zed.3.2.3\"\n]"),
              std::string::npos);
    EXPECT_FALSE(platform::files::exists(playground + "/.velq/opam-cache/environment-to-refresh")
                     .value_or(true));
  }

  // Starts argv in `cwd` in a process group of its own (as a shell starts a
  // command), its output into `log`; once `marker` exists, interrupts the
  // group and waits. The run's wait status, or nullopt when it ended or
  // timed out before the marker appeared.
  std::optional<int> interrupt_once_there(const Args& argv, const std::string& cwd,
                                          const std::string& marker, const std::string& log) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    const exec_args::Exec_args child(argv, env_);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, child.argv()[0], &actions, &attributes, child.argv(), child.envp());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) return std::nullopt;

    int status = 0;
    bool there = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (platform::files::exists(marker).value_or(false)) {
        there = true;
        break;
      }
      if (::waitpid(pid, &status, WNOHANG) == pid) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(-pid, there ? SIGINT : SIGKILL);
    ::waitpid(pid, &status, 0);
    if (!there) return std::nullopt;
    return status;
  }

  test_support::TempDir dir_;
  const std::string base_;
  const std::string home_ = base_ + "/home";
  const std::string inst_ = base_ + "/home/.local/share/velq-native";
  const std::string root_ = base_ + "/opamroot";
  std::string opam_;
  std::string ocaml_;
  std::string ocaml_version_line_;
  base::EnvMap env_;
};

TEST_F(OpamReal, VelqInitMakesTheRootAndTheProjectSwitch) {
  const std::string project = dir_ / "project";
  ASSERT_TRUE(platform::files::make_dirs(project));
  auto init = run({VELQ_LOCAL_REPOS_VELQ, "init"}, project);
  ASSERT_EQ(init.exit_code, 0) << init.out << init.err;
  expect_working_switch("playground");
  expect_working_switch(project);
  auto repos = opam({"repository", "list", "--switch", project});
  EXPECT_NE(repos.out.find("1 ombrix-2.1.1"), std::string::npos) << repos.out;
  EXPECT_NE(repos.out.find("2 default"), std::string::npos) << repos.out;

  // The switch's settings are in effect where opam gives its environment:
  // the OCaml home's programs on PATH.
  const std::string ocaml_bin = inst_ + "/bin";
  auto exec = opam({"exec", "--switch", project, "--", "sh", "-c", "echo \"$PATH\""});
  EXPECT_NE(exec.out.find(":" + ocaml_bin + ":"), std::string::npos) << exec.out;
  auto env = opam({"env", "--switch", project});
  EXPECT_NE(env.out.find(":" + ocaml_bin + ":"), std::string::npos) << env.out;

  // Once more: everything is there; the switch script only checks.
  auto again = run({VELQ_LOCAL_REPOS_VELQ, "init"}, project);
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(again.err.find("Creating it now"), std::string::npos) << again.err;
  expect_working_switch(project);

  // A playground whose repository selection lost the distribution's
  // repository cannot see the distribution's packages: the next run selects
  // it again.
  auto removed =
      opam({"repository", "remove", "ombrix-2.1.1", "--this-switch", "--switch", "playground"});
  ASSERT_EQ(removed.exit_code, 0) << removed.err;
  auto reselected = run({VELQ_LOCAL_REPOS_VELQ, "init"}, project);
  EXPECT_EQ(reselected.exit_code, 0) << reselected.err;
  auto playground_repos = opam({"repository", "list", "--switch", "playground"});
  EXPECT_NE(playground_repos.out.find("1 ombrix-2.1.1"), std::string::npos) << playground_repos.out;

  // A root that lost its configuration (opam rewrites it in place): opam
  // writes a new one that lists neither the switches nor the
  // distribution's repository. The next run brings all back.
  ASSERT_TRUE(platform::files::remove_file(root_ + "/config"));
  auto recovered = run({VELQ_LOCAL_REPOS_VELQ, "init"}, project);
  ASSERT_EQ(recovered.exit_code, 0) << recovered.out << recovered.err;
  expect_working_switch("playground");
  expect_working_switch(project);
  for (const std::string& name : {std::string("playground"), project}) {
    auto listed = opam({"repository", "list", "--switch", name});
    EXPECT_NE(listed.out.find("1 ombrix-2.1.1 git+file://"), std::string::npos) << listed.out;
  }

  // A root that lost its repositories' configuration: the repositories
  // come back, selected by both switches as before, and the distribution's
  // packages are there to install.
  ASSERT_TRUE(platform::files::remove_file(root_ + "/repo/repos-config"));
  auto reselected_all = run({VELQ_LOCAL_REPOS_VELQ, "init"}, project);
  ASSERT_EQ(reselected_all.exit_code, 0) << reselected_all.out << reselected_all.err;
  for (const std::string& name : {std::string("playground"), project}) {
    auto listed = opam({"repository", "list", "--switch", name});
    EXPECT_NE(listed.out.find("1 ombrix-2.1.1 git+file://"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("2 default "), std::string::npos) << listed.out;
    auto actions = opam({"install", "--show-actions", "--switch", name, "conf-withvelq"});
    EXPECT_EQ(actions.exit_code, 0) << name << ": " << actions.out << actions.err;
  }
}

TEST_F(OpamReal, LauncherFirstUseMakesTheRootAndThePlayground) {
  // A native tool behind its shim: the launcher initialises the system first.
  const std::string shim = inst_ + "/bin/dune";
  ASSERT_TRUE(platform::file_copy::copy_streamed(VELQ_LOCAL_REPOS_WITH_VELQ, shim, 0755, 1 << 20));
  test_support::write_file(inst_ + "/bin/dune-real", "#!/bin/sh\necho \"dune-real $*\"\n", 0755);
  env_.set("PATH", inst_ + "/bin:" + env_.get("PATH").value_or("/usr/bin:/bin"));

  auto first = run({shim, "--version"});
  ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
  EXPECT_NE(first.out.find("dune-real --version"), std::string::npos) << first.out;
  expect_working_switch("playground");

  auto second = run({shim, "--version"});
  EXPECT_EQ(second.exit_code, 0) << second.err;
  EXPECT_EQ(second.err.find("Creating it now"), std::string::npos) << second.err;
}

// A first `velq init` interrupted with Ctrl-C (SIGINT to its process group)
// while opam creates a switch leaves that switch half made: its
// configuration without its state. The next run creates it again and
// succeeds. The parameter is the switch's directory below the test's
// directory. The interrupt comes while opam waits for a program it runs
// during the creation (opam's own rewrite of the root's configuration,
// moments earlier, is not safe to interrupt: it then loses the file).
class OpamRealInterrupted : public OpamReal, public ::testing::WithParamInterface<const char*> {};

TEST_P(OpamRealInterrupted, TheNextVelqInitCreatesTheSwitchAgain) {
  const std::string project = dir_ / "project";
  const std::string switch_dir = dir_ / GetParam();
  ASSERT_TRUE(platform::files::make_dirs(project));
  // The installation's ocamlc, which opam asks for its version once it has
  // written the new switch's configuration: once, it says so and waits to
  // be interrupted. It waits as `sleep` itself (exec): an interrupt that
  // came while the shell forked a `sleep` would leave that child running
  // with opam's pipe open, and opam waiting for it.
  const std::string slow = dir_ / "slow-once", asked = dir_ / "asked";
  test_support::write_file(slow, "");
  const std::string state = switch_dir + "/.opam-switch/switch-";
  std::string ocamlc = "#!/bin/sh\n";
  ocamlc +=
      "if [ \"$1\" = -vnum ] && [ -e " + state + "config ] && [ ! -e " + state + "state ] &&\n";
  ocamlc += "  rm " + slow + " 2>/dev/null; then\n";
  ocamlc += "  : >" + asked + "\n";
  ocamlc += "  exec sleep 600\n";
  ocamlc += "fi\n";
  ocamlc += "exec " + platform::find_executable("ocamlc").value_or("ocamlc") + " \"$@\"\n";
  test_support::write_file(inst_ + "/bin/ocamlc", ocamlc, 0755);

  auto status =
      interrupt_once_there({VELQ_LOCAL_REPOS_VELQ, "init"}, project, asked, dir_ / "first.log");
  ASSERT_TRUE(status) << "the run ended before opam began the switch: "
                      << test_support::read_file(dir_ / "first.log");
  EXPECT_FALSE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
      << test_support::read_file(dir_ / "first.log");
  // What the interrupted creation left: the switch's configuration, no state.
  EXPECT_TRUE(platform::files::exists(switch_dir + "/.opam-switch/switch-config").value_or(false));
  EXPECT_FALSE(platform::files::exists(switch_dir + "/.opam-switch/switch-state").value_or(true));

  auto again = run({VELQ_LOCAL_REPOS_VELQ, "init"}, project);
  ASSERT_EQ(again.exit_code, 0) << again.out << again.err;
  expect_working_switch("playground");
  expect_working_switch(project);
}

INSTANTIATE_TEST_SUITE_P(Switches, OpamRealInterrupted,
                         ::testing::Values("project/_opam", "opamroot/playground"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param).starts_with("project") ? "Project"
                                                                                 : "Playground";
                         });

// A first `velq init --system` interrupted (Ctrl-C) while the switch script
// sets up the playground that opam has just created: its settings, or the
// refresh of its environment between its two installs (which leaves
// ocaml-system no root). The next run completes the playground. The opam of
// the installation interrupts the run once, as the terminal would, before
// it runs the command that the parameter's pattern matches (a shell pattern
// on its arguments): nothing of that command has happened. It sends the
// interrupt itself, to every process of the run at once: one sent from
// outside could come while the shell forks, and the shells would then wait
// for a child that missed it.
struct Moment {
  const char* name;
  const char* opam_arguments;
};

void PrintTo(const Moment& moment, std::ostream* out) { *out << moment.name; }

class OpamRealPlaygroundInterrupted : public OpamReal,
                                      public ::testing::WithParamInterface<Moment> {};

TEST_P(OpamRealPlaygroundInterrupted, TheNextVelqInitCompletesIt) {
  const std::string once = dir_ / "stop-once", stopped = dir_ / "stopped";
  test_support::write_file(once, "");
  std::string wrapper = "#!/bin/sh\n";
  wrapper += "case \"$*\" in\n";
  wrapper += std::string("  ") + GetParam().opam_arguments + ")\n";
  wrapper += "    if rm " + once + " 2>/dev/null; then\n";
  wrapper += "      : >" + stopped + "\n";
  wrapper += "      kill -INT 0\n";
  wrapper += "      exit 130\n";
  wrapper += "    fi\n";
  wrapper += "    ;;\n";
  wrapper += "esac\n";
  wrapper += "exec " + opam_ + " \"$@\"\n";
  test_support::write_file(inst_ + "/bin/opam", wrapper, 0755);

  auto status = interrupt_once_there({VELQ_LOCAL_REPOS_VELQ, "init", "--system"}, dir_.path(),
                                     stopped, dir_ / "first.log");
  ASSERT_TRUE(status) << "the run ended before the moment: "
                      << test_support::read_file(dir_ / "first.log");
  EXPECT_FALSE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
      << test_support::read_file(dir_ / "first.log");

  auto again = run({VELQ_LOCAL_REPOS_VELQ, "init", "--system"}, dir_.path());
  ASSERT_EQ(again.exit_code, 0) << again.out << again.err;
  EXPECT_NE(again.err.find("[playground] switch is not present"), std::string::npos) << again.err;
  expect_complete_playground();
}

INSTANTIATE_TEST_SUITE_P(
    Moments, OpamRealPlaygroundInterrupted,
    ::testing::Values(Moment{"BeforeItsSettings", R"("option "*" --switch playground setenv"*)"},
                      Moment{"BetweenTheTwoInstallsOfTheRefresh",
                             R"("install "*" --switch playground "*"--set-root "*)"}),
    [](const ::testing::TestParamInfo<Moment>& info) { return std::string(info.param.name); });

// The tests below start from the opam root and playground that `velq init
// --system` made, which they damage as an interrupt, a crash or a network
// failure would. The root is made once per run of the tests (the set-up
// test e2e.opam_ready_root_reset removes the last run's) and kept as a
// snapshot, copied back before each test to the place it was made in,
// whose paths it holds. The tests take turns (a CTest resource lock).
class OpamRealReadyRoot : public OpamReal {
 protected:
  OpamRealReadyRoot() : OpamReal(std::string(VELQ_OPAM_READY_ROOT_DIR) + "/work") {}

  void SetUp() override {
    const std::string snapshot = std::string(VELQ_OPAM_READY_ROOT_DIR) + "/snapshot";
    ASSERT_TRUE(platform::files::remove_tree(base_));
    const bool made = platform::files::exists(snapshot).value_or(false);
    if (made) copy_tree(snapshot, base_);
    OpamReal::SetUp();
    if (IsSkipped() || HasFatalFailure() || made) return;
    auto init = velq_init_system();
    ASSERT_EQ(init.exit_code, 0) << init.out << init.err;
    ASSERT_TRUE(platform::files::remove_tree(snapshot + ".new"));
    copy_tree(base_, snapshot + ".new");
    ASSERT_TRUE(platform::files::rename(snapshot + ".new", snapshot));
  }

  static void copy_tree(const std::string& from, const std::string& to) {
    auto copied = test_support::run_program({"cp", "-a", from, to});
    ASSERT_EQ(copied.exit_code, 0) << copied.err;
  }

  // Without opam's sandbox, which would hide the installation's with-velq
  // (outside the system directories it shows) from the packages' builds
  // that the repairs run.
  test_support::Program_run velq_init_system() const {
    return run({VELQ_LOCAL_REPOS_VELQ, "init", "--system", "--disable-sandboxing"}, base_);
  }
};

// opam rewrites the root's configuration in place: an interrupt or a crash
// can leave it empty or cut short, which ends every opam command. The next
// `velq init` keeps the file aside and sets the root up again, as for a
// root that lost its configuration.
class OpamRealReadyRootConfig : public OpamRealReadyRoot,
                                public ::testing::WithParamInterface<std::size_t> {};

TEST_P(OpamRealReadyRootConfig, ThatOpamCannotReadIsKeptAsideAndTheRootSetUpAgain) {
  const std::string config = root_ + "/config";
  const std::string damaged = test_support::read_file(config).substr(0, GetParam());
  test_support::write_file(config, damaged);
  ASSERT_NE(opam({"switch", "list"}).exit_code, 0) << "opam reads the damaged configuration";

  auto init = velq_init_system();
  ASSERT_EQ(init.exit_code, 0) << init.out << init.err;
  EXPECT_NE(init.err.find("is kept as " + config + ".damaged"), std::string::npos) << init.err;
  EXPECT_EQ(test_support::read_file(config + ".damaged"), damaged);
  expect_working_switch("playground");
  expect_complete_playground();
  auto listed = opam({"repository", "list", "--switch", "playground"});
  EXPECT_NE(listed.out.find("1 ombrix-2.1.1 git+file://"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("2 default "), std::string::npos) << listed.out;
}

INSTANTIATE_TEST_SUITE_P(Cuts, OpamRealReadyRootConfig, ::testing::Values(0, 40),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           return info.param == 0 ? std::string("Emptied")
                                                  : "CutTo" + std::to_string(info.param) + "Bytes";
                         });

// opam rewrites a switch's state in place too: an emptied one leaves the
// playground without its packages and pins, which the next `velq init`
// brings back.
TEST_F(OpamRealReadyRoot, PlaygroundWhoseStateWasEmptiedIsMadeWhole) {
  test_support::write_file(root_ + "/playground/.opam-switch/switch-state", "");
  auto init = velq_init_system();
  ASSERT_EQ(init.exit_code, 0) << init.out << init.err;
  EXPECT_NE(init.err.find("[playground] switch is not present"), std::string::npos) << init.err;
  expect_working_switch("playground");
  expect_complete_playground();
}

// opam drops a repository's files when it cannot fetch it from the address
// the root script sets, and keeps listing it; the script ends with an
// error. The next `velq init` runs the root script again, which fetches the
// central repository from the good address: the playground finds its
// packages again.
TEST_F(OpamRealReadyRoot, CentralRepositoryThatCouldNotBeFetchedIsFetchedAgain) {
  const std::string scripts = base_ + "/scripts";
  auto extracted = velq_runtimescripts::extract_velq_scripts("2.1.1", scripts);
  ASSERT_TRUE(extracted) << extracted.error().message;
  // The script tries the address three times, waiting between the tries:
  // a `sleep` that returns at once comes first on its PATH.
  test_support::write_file(base_ + "/no-wait/sleep", "#!/bin/sh\nexit 0\n", 0755);
  test_support::Run_options options;
  options.env = env_;
  options.env->set("PATH", base_ + "/no-wait:" + env_.get("PATH").value_or("/usr/bin:/bin"));
  auto failed = test_support::run_program(
      {"/bin/sh", scripts + "/vendor/pkgrt/src/unix/private/init-opam-root.sh", "-p",
       velq_c_probe::c_abi::v3::get_abi_name().value_or("?"), "-o", inst_, "-r", root_, "-v", inst_,
       "-c", "git+file:///nonexistent/x#main"},
      options);
  ASSERT_NE(failed.exit_code, 0) << failed.out << failed.err;
  EXPECT_NE(failed.err.find("could not fetch the repository default"), std::string::npos)
      << failed.err;
  EXPECT_FALSE(platform::files::exists(root_ + "/repo/default").value_or(true));
  EXPECT_FALSE(platform::files::exists(root_ + "/repo/default.tar.gz").value_or(true));

  auto init = velq_init_system();
  ASSERT_EQ(init.exit_code, 0) << init.out << init.err;
  EXPECT_NE(init.err.find("missing the files of the central opam repository"), std::string::npos)
      << init.err;
  auto central = opam({"list", "--all", "--short", "--repos=default", "--switch", "playground"});
  EXPECT_EQ(central.exit_code, 0) << central.err;
  EXPECT_NE(central.out.find("ocaml-system"), std::string::npos) << central.out;
  auto shown = opam({"show", "--field=name", "--switch", "playground", "ocaml"});
  EXPECT_EQ(shown.exit_code, 0) << shown.err;
  EXPECT_EQ(base::trim(shown.out), "ocaml");
}

}  // namespace
