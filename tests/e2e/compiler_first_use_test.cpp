// The launcher's first use on a Linux installation whose OCaml home has no
// ocamlopt: the system initialisation builds OCaml from source with the real
// compiler build scripts that the launcher carries, into the installation
// home, and only then runs the tool. It builds a whole compiler (minutes),
// so it has a test label of its own. The compiler it builds stays, with the
// source repository it came from, in VELQ_SYSTEM_COMPILER_DIR: the tests of
// the installed compiler and of its reproducible tree take it from there
// (a CTest fixture), so that one build serves them all.
#include <gtest/gtest.h>

#include "common/base/ocaml_escape.hpp"
#include "common/platform/exe_lookup.hpp"
#include "common/platform/files.hpp"
#include "launcher_fixture.hpp"

namespace launcher_test {
namespace {

// The commit that the initialisation pins for the OCaml version the
// launcher carries. Its sources are not to be had here: a git in front of
// the real one maps it to the tag of a local repository made from OCaml's
// npm source release.
constexpr const char* pinned_commit = "8eb41f72ded84df884c3671734c947f612091f84";

bool exists(const std::string& path) { return platform::files::exists(path).value_or(false); }

TEST(CompilerFirstUse, BuildsTheSystemCompilerBeforeTheTool) {
  if (windows) GTEST_SKIP() << "the build runs on Linux; Windows needs MSYS2 and Visual Studio";
  const std::string npm = std::string(VELQ_TEST_INPUTS_DIR) + "/npm/ocaml-4.14.1000.tgz";
  if (!exists(npm)) GTEST_SKIP() << npm << " is missing (run scripts/setup.sh)";
  auto git = platform::find_executable("git");
  ASSERT_TRUE(git) << "git is needed";

  Installation inst(Options().no_msys2());
  // The build is for this machine's own ABI, not the Windows flavour the
  // other launcher tests fake.
  inst.env.unset("VELQ_TARGET_PLATFORM_OVERRIDE");

  // The installation home lies outside the test's own directory, where the
  // tests that need a built compiler find it; a first use starts afresh.
  const std::string kept = VELQ_SYSTEM_COMPILER_DIR;
  ASSERT_TRUE(platform::files::remove_tree(kept));
  const std::string velq_home = kept + "/velq";
  for (const char* tool : {"ocamlc", "opam"})  // only looked for, never run
    test_support::write_file(velq_home + "/bin/" + tool, "#!/bin/sh\nexit 0\n", 0755);
  inst.write_vars(
      "((OmbrixOCamlVarsVersion (2)) (OmbrixOCamlVersion (2.1.1))\n"
      " (OmbrixOCamlHome (" +
      base::ocaml_quoted(velq_home) + ")))\n");
  const std::string ocamlopt = velq_home + "/bin/ocamlopt";

  test_support::Run_options with_env;
  with_env.env = inst.env;
  const std::string origin = kept + "/origin";
  auto made = test_support::run_program(
      {"sh", "-c",
       "mkdir -p \"$1\" && tar -xzf \"$2\" -C \"$1\" --strip-components=1 && cd \"$1\" && "
       "git init -q && git add -A && "
       "git -c user.name=t -c user.email=t@t.invalid commit -q -m source && git tag pinned",
       "sh", origin, npm},
      with_env);
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const std::string mapper = kept + "/git-mapper";
  test_support::write_file(
      mapper + "/git",
      "#!/bin/sh\n"
      "for a in \"$@\"; do shift\n"
      "  if [ \"$a\" = " +
          std::string(pinned_commit) +
          " ]; then set -- \"$@\" refs/tags/pinned; else set -- \"$@\" \"$a\"; fi\n"
          "done\n"
          "exec '" +
          *git + "' \"$@\"\n",
      0755);

  const std::string dune = velq_home + "/bin/dune";
  test_support::copy_file(test_support::built_program("with-velq"), dune, 0755);
  inst.recording_tool(dune + "-real");
  auto run = inst.run({dune, "build"},
                      {{"VELQ_OCAML_GIT_URL", origin},
                       {"PATH", mapper + ":" + inst.env.get("PATH").value_or("/usr/bin:/bin")},
                       // the build's short temporary parent, not the real /tmp
                       {"VELQ_TMP_PARENTDIR", inst.tmp},
                       // what the system does not need is not built
                       {"VELQ_HOST_OCAML_CONFIGURE", "--disable-ocamltest --disable-debugger"}});
  ASSERT_EQ(run.exit_code, 0) << run.err.substr(run.err.size() > 8000 ? run.err.size() - 8000 : 0);
  EXPECT_TRUE(
      contains(run.err, "Detected that the system native code OCaml compiler is not present."))
      << run.err.substr(0, 2000);
  EXPECT_EQ(inst.log("tool").size(), 1u);

  auto version = test_support::run_program({ocamlopt, "-version"}, with_env);
  EXPECT_EQ(version.exit_code, 0) << version.err;
  EXPECT_EQ(version.out, "4.14.1\n");
  test_support::write_file(inst.home + "/hello.ml",
                           "let () = print_string \"built on first use\"\n");
  auto compiled = test_support::run_program(
      {ocamlopt, "-o", inst.home + "/hello", inst.home + "/hello.ml"}, with_env);
  ASSERT_EQ(compiled.exit_code, 0) << compiled.err;
  auto hello = test_support::run_program({inst.home + "/hello"}, with_env);
  EXPECT_EQ(hello.out, "built on first use");
  EXPECT_TRUE(exists(velq_home + "/share/velq/repro/100co/README.md"));
}

}  // namespace
}  // namespace launcher_test
