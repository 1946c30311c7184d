// `velq init` and the launcher's first use with the real embedded scripts and
// Debian's opam, on a machine with no opam root. The programs are test builds
// whose repository addresses name the local repositories that the set-up
// test makes (tests/scripts/opam/make-opam-repositories.sh); Debian's OCaml
// is the system compiler of the installation.
#include <gtest/gtest.h>

#include "common/base/path.hpp"
#include "common/base/strings.hpp"
#include "common/platform/exe_lookup.hpp"
#include "common/platform/file_copy.hpp"
#include "common/platform/files.hpp"
#include "test_support.hpp"

namespace {

using Args = std::vector<std::string>;

class OpamReal : public ::testing::Test {
 protected:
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
    test_support::write_file(home_ + "/.local/share/velq/vsstudio.dir.txt", dir_ / "vs" + "\n");
    test_support::write_file(dir_ / "vs/Common7/Tools/VsDevCmd.bat", "@echo off\n");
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

  test_support::TempDir dir_;
  const std::string home_ = dir_ / "home";
  const std::string inst_ = dir_ / "home/.local/share/velq-native";
  const std::string root_ = dir_ / "opamroot";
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

  // Once more: everything is there; the switch script only checks.
  auto again = run({VELQ_LOCAL_REPOS_VELQ, "init"}, project);
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(again.err.find("Creating it now"), std::string::npos) << again.err;
  expect_working_switch(project);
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

}  // namespace
