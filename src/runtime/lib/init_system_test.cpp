#include "runtime/lib/init_system.hpp"

#include <gtest/gtest.h>

#include "common/base/strings.hpp"
#include "common/log/log.hpp"
#include "common/platform/exe_lookup.hpp"
#include "common/platform/files.hpp"
#include "runtime/c_abi/c_abi.hpp"
#include "runtime/embedded/velq_runtimescripts.hpp"
#include "runtime/lib/velq_config.hpp"
#include "test_host.hpp"
#include "test_support.hpp"
#include "test_trees.hpp"

namespace init_system {
namespace {

using base::PathStyle;
using runtime_test::host_of;
using runtime_test::Vars;
using test_support::Saved_env;
namespace path = base::path;

// The leading line end belongs to the line before the block: config_head has none of its own, so
// config_head + block + config_tail is well formed. Removing the six wrapper lines leaves that
// line end, hence the expected result config_head + "\n" + config_tail.
const std::string sandbox_block_lf =
    "\nwrap-build-commands:\n"
    "  [\"%{hooks}%/sandbox.sh\" \"build\"] {os = \"linux\" | os = \"macos\"}\n"
    "wrap-install-commands:\n"
    "  [\"%{hooks}%/sandbox.sh\" \"install\"] {os = \"linux\" | os = \"macos\"}\n"
    "wrap-remove-commands:\n"
    "  [\"%{hooks}%/sandbox.sh\" \"remove\"] {os = \"linux\" | os = \"macos\"}\n";
// The leading line end is converted too, so a config_head placed before this block ends in CR LF
// and keeps that ending once the block is gone.
const std::string sandbox_block_crlf = base::replace_all(sandbox_block_lf, "\n", "\r\n");
// Left without a final line end so that a test can choose what follows: "\n", a sandbox block or
// nothing. It lists the playground as installed, and its default repository selection lacks the
// distribution's repository, which matters for switches without a selection of their own.
const std::string config_head =
    "opam-version: \"2.0\"\nrepositories: \"default\"\ninstalled-switches: [\"playground\"]";
// A harmless field to follow the block, so that a removal which takes too much or too little shows
// in the compared text.
const std::string config_tail = "default-compiler: []\n";
// A root's configuration as opam 2.1 writes it.
const std::string real_config = R"(opam-version: "2.0"
opam-root-version: "2.1"
repositories: ["ombrix-2.1.1" "default"]
installed-switches: "playground"
download-jobs: 3
eval-variables: [
  [
    sys-ocaml-version
    ["ocamlc" "-vnum"]
    "OCaml version present on your system independently of opam, if any"
  ]
  [
    sys-ocaml-arch
    [
      "sh"
      "-c"
      "ocamlc -config 2>/dev/null | tr -d '\\r' | grep '^architecture: ' | sed -e 's/.*: //' -e 's/i386/i686/' -e 's/amd64/x86_64/'"
    ]
    "Target architecture of the OCaml compiler present on your system"
  ]
  [
    sys-ocaml-cc
    [
      "sh"
      "-c"
      "ocamlc -config 2>/dev/null | tr -d '\\r' | grep '^ccomp_type: ' | sed -e 's/.*: //'"
    ]
    "Host C Compiler type of the OCaml compiler present on your system"
  ]
  [
    sys-ocaml-libc
    [
      "sh"
      "-c"
      "ocamlc -config 2>/dev/null | tr -d '\\r' | grep '^os_type: ' | sed -e 's/.*: //' -e 's/Win32/msvc/' -e '/^msvc$/!s/.*/libc/'"
    ]
    "Host C Runtime Library type of the OCaml compiler present on your system"
  ]
]
default-compiler: ["ocaml-system" "ocaml-base-compiler"]
default-invariant: [
  "ocaml" {>= "4.05.0"}
]
depext: true
depext-run-installs: true
depext-cannot-install: false
)";
// A playground's switch configuration's invariant and its state, as opam
// and the switch script leave them.
const std::string playground_invariant =
    "invariant: [\"ocaml-system\" {= \"4.14.1\"} & \"conf-withvelq\"]\n";
// Installed packages carry their version here ("conf-withvelq.1") while the invariant gives the
// bare name ("conf-withvelq"), so the presence check has to match on names. The pins have to be
// there as well: tests cut this text before "pinned" or inside "installed" to imitate an
// interrupted write.
const std::string playground_state =
    "opam-version: \"2.0\"\ncompiler: [\"ocaml-system.4.14.1\"]\nroots: "
    "[\"conf-withvelq.1\" \"ocaml-system.4.14.1\"]\ninstalled: [\"conf-withvelq.1\" "
    "\"ocaml-system.4.14.1\"]\npinned: [\n  \"astring.0.8.5\"\n  \"base.v0.16.1\"\n]\n";

// Gives words rather than a bool so that a failed comparison reads clearly. A lookup that fails
// counts as "absent".
std::string exists(const std::string& p) {
  auto r = platform::files::exists(p);
  return r && *r ? "exists" : "absent";
}

// A user's machine in a scratch directory: installation home, parent home,
// opam root, and the scripts directory holding stand-ins for the four
// scripts, run through a fake MSYS2 whose env records each use.
class Machine {
 public:
  // The system the programs were built for: a Windows one unless a test says
  // otherwise, so that every step has something to do.
  explicit Machine(std::string ocaml_system = "win64")
      : velq(host_of(vars, base::host_style, std::move(ocaml_system))) {}

  // Declared first because the paths below are built from it, and members are initialised in the
  // order of their declaration.
  test_support::TempDir dir;
  // Lies below the working directory, so installing the scripts also makes that directory. A test
  // can therefore tell whether a run deleted it, and deleting it takes the scripts along.
  const std::string scripts = dir / "work/scripts";
  const std::string work = dir / "work";
  const std::string home = dir / "home";
  const std::string data = dir / "data";
  const std::string opamroot = dir / "opamroot";
  const std::string msys2 = dir / "msys64";
  // Kept outside the working directory, so what the scripts recorded can still be read after a run
  // that deletes that directory.
  const std::string log = dir / "log.txt";
  const std::string control = dir / "control";
  const std::string path_dir = dir / "path";
  // Has to stay above velq, whose constructor argument is made from it. Tests can still change a
  // variable after construction, as the one that moves OmbrixOCamlHome does, and the run sees the
  // new value.
  std::shared_ptr<platform::env::Map_env> vars =
      runtime_test::env_of(Vars{{"XDG_DATA_HOME", data},
                                {"OPAMROOT", opamroot},
                                {"OmbrixOCamlVarsVersion", "2"},
                                {"OmbrixOCamlVersion", "2.1.1"},
                                {"OmbrixOCamlHome", home},
                                {"OmbrixOCamlMSYS2Dir", msys2}});
  // Built from vars in the constructor, and used in turn by opam below: the order of these three
  // members has to be kept.
  velq_context::Context velq;
  opam_context::Opam_context opam{velq};
  // Counts the calls that build the system configuration. It adds up over several runs of one
  // machine, so a test that repeats run() either resets it or expects a total, such as 0 after
  // both rounds.
  int cfg_calls = 0;
  int temp_dir_calls = 0;

  // Puts in place what a run needs in order to start scripts, but none of the things the run
  // checks for. On a machine with only this done, all four steps have work to do. It uses fatal
  // assertions, which end this function and not the calling test.
  void install_scripts() {
    auto extracted = velq_runtimescripts::extract_trees(
        runtime_test_trees::init_stubs(), runtime_test_trees::fixture_compiler(), "2.1.1", scripts);
    ASSERT_TRUE(extracted) << extracted.error().message;
    // Writes "env" to the log and then hands over to the real env, so a script started through the
    // wrapper leaves two lines: "env" and its own. The absolute /usr/bin/env is needed because
    // PATH is narrowed to the machine's own directory.
    test_support::write_file(path::join(msys2, "usr/bin/env"),
                             "#!/bin/sh\nprintf 'env\\n' >>\"$VELQ_TEST_LOG\"\n"
                             "exec /usr/bin/env \"$@\"\n",
                             0755);
    // The expected command lines give this home as the place of opam (their -o word), so an opam
    // has to be found in its bin directory.
    program(path::join(home, "bin"), "opam");
    // Creating the compiler requires a git on PATH. The test of that requirement removes this file
    // again.
    program(path_dir, "git");
    ASSERT_TRUE(platform::files::make_dirs(control));
  }

  // Names the same three process variables that use_test_environment sets; one added there belongs
  // in this list too.
  Saved_env saved{{"VELQ_TEST_LOG", "VELQ_TEST_CONTROL", "PATH"}};
  // Changes the process environment and not vars, because scripts inherit the former. With PATH
  // reduced to path_dir, a git, winget or ocamlopt of the real host cannot influence a result.
  // When a test makes a second machine, calling this on it redirects the log and the control
  // directory to that machine.
  void use_test_environment() {
    ASSERT_TRUE(platform::env::set("VELQ_TEST_LOG", log));
    ASSERT_TRUE(platform::env::set("VELQ_TEST_CONTROL", control));
    ASSERT_TRUE(platform::env::set("PATH", path_dir));
  }

  // The file merely has to exist and be executable under the host's name for a program. If
  // started, it does nothing and succeeds.
  static void program(const std::string& bin, std::string_view name) {
    test_support::write_file(path::join(bin, platform::exe_name(name)), "#!/bin/sh\n", 0755);
  }

  // Two things make the record count: the text file naming the installation, here with a line end
  // after the path, and the critical file below the directory it names.
  void ready_vsstudio() {
    const auto vs = dir / "vs";
    test_support::write_file(path::join(data, "velq/vsstudio.dir.txt"), vs + "\n");
    test_support::write_file(path::join(vs, "Common7/Tools/VsDevCmd.bat"), "@echo off\n");
  }
  // Both programs go into the same directory, since an ocamlopt elsewhere on PATH does not
  // complete a compiler.
  void ready_compiler() {
    program(path::join(home, "bin"), "ocamlc");
    program(path::join(home, "bin"), "ocamlopt");
  }
  // The repository configuration lists the distribution's repository with
  // its files, unless `listed` says otherwise; the central repository's
  // files are there unless `central` says otherwise.
  void opam_root(const std::string& config, bool repo_dir, bool repo_archive,
                 std::optional<bool> listed = std::nullopt, bool central = true) {
    test_support::write_file(path::join(opamroot, "config"), config);
    // An empty archive is enough, as the classification looks at whether the file exists and not
    // at its content.
    if (central) test_support::write_file(path::join(opamroot, "repo/default.tar.gz"), "");
    if (repo_dir) {
      ASSERT_TRUE(platform::files::make_dirs(path::join(opamroot, "repo/ombrix-2.1.1")));
    }
    if (repo_archive)
      test_support::write_file(path::join(opamroot, "repo/ombrix-2.1.1.tar.gz"), "");
    // Lists the central repository even when its files are left out, so a test with central =
    // false isolates the missing files from a missing listing.
    std::string repos =
        "opam-version: \"2.0\"\nrepositories: [\n  \"default\" {\"git+https://x\"}\n";
    // Without an explicit choice the listing follows the files. Passing true or false makes the
    // two disagree: files that are not listed, or a listing without files. Either state counts as
    // a missing repository.
    if (listed.value_or(repo_dir || repo_archive))
      repos += "  \"ombrix-2.1.1\" {\"git+https://y#2.1.1\"}\n";
    test_support::write_file(path::join(opamroot, "repo/repos-config"), repos + "]\n");
  }
  // A playground that the switch script completed, selecting the
  // distribution's repository.
  void ready_playground() {
    // Three files together make the playground count as present, besides its listing in the root's
    // configuration: the state with packages and pins, the switch configuration with selection and
    // invariant, and the completion mark for version 2.1.1. Tests spoil one of them at a time.
    test_support::write_file(path::join(opamroot, "playground/.opam-switch/switch-state"),
                             playground_state);
    test_support::write_file(path::join(opamroot, "playground/.opam-switch/switch-config"),
                             "opam-version: \"2.0\"\nrepositories: [\"ombrix-2.1.1\" "
                             "\"default\"]\n" +
                                 playground_invariant);
    test_support::write_file(
        path::join(opamroot, "playground/.velq/opam-cache/switch-complete.2.1.1"), "");
  }
  // The scripts, with Visual Studio and the compiler there: the opam root
  // and the playground are what the test makes.
  void ready_up_to_the_opam_root() {
    // Scripts and environment are prepared even though a test may expect no script to run: an
    // unexpected start then shows up in the log instead of failing for want of a file.
    install_scripts();
    use_test_environment();
    ready_vsstudio();
    ready_compiler();
  }
  // Does not install the scripts, which the fixture has done already. The repository is given as a
  // directory without an archive; one of the two is enough.
  void ready_all() {
    ready_vsstudio();
    ready_compiler();
    opam_root(config_head + "\n" + config_tail, true, false);
    ready_playground();
  }
  void end_with(std::string_view script, std::string_view how) {
    test_support::write_file(path::join(control, std::string(script) + ".end"),
                             std::string(how) + "\n");
  }

  // Runs the real entry point with two counting callbacks. The first hands out the directory that
  // already holds the scripts, so nothing is extracted during the run; the second also checks that
  // the directory it receives is the one handed out.
  base::Result<int> run(const Init_options& options = {}) {
    return init_nativecode_system(
        options,
        [&]() -> base::Result<std::string> {
          ++temp_dir_calls;
          return work;
        },
        [&](const std::string& work_dir) {
          ++cfg_calls;
          EXPECT_EQ(work_dir, work);
          return SystemConfig::create(scripts, velq);
        },
        opam);
  }

  // A log that cannot be read counts as empty, because the file first appears when a script runs.
  // Splitting "env\nx\n" gives "env", "x" and an empty last piece, which is dropped so that the
  // count equals the number of lines.
  std::vector<std::string> log_lines() const {
    auto text = platform::files::read(log);
    if (!text) return {};
    auto lines = base::split(*text, "\n");
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }
  // A stand-in's log line: its path, then each argument in brackets.
  std::string line(std::string_view relpath, const std::vector<std::string>& words) const {
    std::string out = path::join(scripts, path::to_native_separators(relpath));
    // The brackets keep word boundaries visible: a path with a space stays one word, and an empty
    // word would show as "[]".
    for (const auto& w : words) out += " [" + w + "]";
    return out;
  }

  // A run on a machine ready up to the playground: it creates the
  // playground, with its warning, or runs nothing.
  void expect_playground_created(bool created) {
    // Captures stderr itself, and GoogleTest allows one capture at a time, so a caller must not
    // have one open.
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    // Uses the found-compiler form of the line, because ready_up_to_the_opam_root puts the
    // compiler in place and the run therefore builds none.
    const std::vector<std::string> creation{"env", playground_line(true)};
    EXPECT_EQ(log_lines(), created ? creation : std::vector<std::string>{});
    // Checks both directions: the warning has to appear when the switch is created and has to be
    // missing when it is not.
    EXPECT_EQ(err.find("[playground] switch is not present") != std::string::npos, created) << err;
  }

  // Comes from the probe of the running program, so it does not change with the ocaml_system that
  // a machine pretends to have.
  std::string abi() const { return *velq_c_probe::c_abi::v3::get_abi_name(); }
  std::string vsstudio_line() const { return line(vsstudio_script, {"-VelqPath", scripts}); }
  // The commit is the one that CompilerPins expects for 4.14.2, so the compiler tree used by
  // install_scripts has to stay at that version. The float option comes last and is left out
  // entirely when it is off.
  std::string compiler_line(bool imprecise = false) const {
    std::vector<std::string> words{scripts, "8eb41f72ded84df884c3671734c947f612091f84", abi(),
                                   home};
    if (imprecise) words.push_back("--enable-imprecise-c99-float-ops");
    return line(compiler_script, words);
  }
  // The OCaml home is the installation home after a build in this run, and
  // the found home in directory form otherwise.
  std::string opam_root_line(bool disable_sandboxing, bool compiler_found) const {
    // The order of the words matters, since the whole line is compared as text. The -o word is in
    // directory form in both cases, while -v differs: plain home after a build in this run,
    // directory form when the compiler was already there. No case run through a machine expects
    // -i.
    std::vector<std::string> words{"-p", abi(),
                                   "-o", path::to_dir_path(home),
                                   "-r", opamroot,
                                   "-v", compiler_found ? path::to_dir_path(home) : home,
                                   "-c", opam_repository_url()};
    if (disable_sandboxing) words.push_back("-x");
    return line(opam_root_script, words);
  }
  // The same difference in the -v word as for the opam root. The two variables with nothing after
  // "=" are part of the expectation: they are passed as set but empty, not left out.
  std::string playground_line(bool compiler_found = false) const {
    return line(playground_script,
                {"-p",         abi(),
                 "-w",         "-n",
                 "playground", "-y",
                 "-v",         compiler_found ? path::to_dir_path(home) : home,
                 "-o",         path::to_dir_path(home),
                 "-r",         opamroot,
                 "-m",         "conf-withvelq",
                 "-e",         "PKG_CONFIG_PATH=" + path::join(msys2, "clang64/lib/pkgconfig"),
                 "-e",         "PKG_CONFIG_SYSTEM_INCLUDE_PATH=",
                 "-e",         "PKG_CONFIG_SYSTEM_LIBRARY_PATH="});
  }
};

// The tests that start the stand-in scripts need a POSIX shell.
class InitSystem : public ::testing::Test {
 protected:
  // Skipping here also keeps the test body from running. GoogleTest makes a new fixture for each
  // test, so m starts out fresh; within one test, however, a loop that reuses m keeps its files,
  // log and counters.
  void SetUp() override {
    if (base::host_style == PathStyle::windows)
      GTEST_SKIP() << "the stand-in scripts and the fake MSYS2 run under /bin/sh";
    m.install_scripts();
    m.use_test_environment();
  }
  Machine m;
};

// The counters are not reset between the two rounds, so 0 in the second round covers both. The
// round with deletion shows that the option alone does not cause a working directory to be made or
// removed.
TEST_F(InitSystem, ReadySystemRunsNothing) {
  for (bool delete_temp_dir : {false, true}) {
    SCOPED_TRACE(delete_temp_dir ? "deleting the working directory" : "keeping it");
    m.ready_all();
    testing::internal::CaptureStderr();
    EXPECT_EQ(m.run({.delete_temp_dir = delete_temp_dir}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(m.cfg_calls, 0);
    EXPECT_EQ(m.log_lines(), std::vector<std::string>{});
    // Nothing to run: no working directory is asked for, so none is deleted.
    EXPECT_EQ(m.temp_dir_calls, 0);
    // The directory was made by install_scripts and not by the run, so it has to survive even when
    // deletion was asked for.
    EXPECT_EQ(exists(m.work), "exists");
  }
}

TEST_F(InitSystem, FreshSystemRunsTheFourScriptsInOrder) {
  struct Case {
    Init_options options;
  };
  const Case cases[] = {
      {{}},
      {{.enable_imprecise_c99_float_ops = true, .disable_sandboxing = true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.disable_sandboxing ? "with both flags" : "without flags");
    ASSERT_TRUE(platform::files::remove_tree(m.log));
    m.cfg_calls = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(m.run(c.options), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    // The opam root's line is built with compiler_found = false, as the compiler was made earlier
    // in this very run, and playground_line() defaults to the same.
    EXPECT_EQ(m.log_lines(), (std::vector<std::string>{
                                 "env", m.vsstudio_line(), "env",
                                 m.compiler_line(c.options.enable_imprecise_c99_float_ops), "env",
                                 m.opam_root_line(c.options.disable_sandboxing, false), "env",
                                 m.playground_line()}));
    // Four scripts share one configuration: it is computed for the first step that needs it and
    // reused by the others.
    EXPECT_EQ(m.cfg_calls, 1);
    for (const char* warning :
         {"Detected that a Visual Studio compatible with VelQ has not been located. Locating "
          "it now. ETA: 1 minute.",
          "Detected that the system native code OCaml compiler is not present. Creating it "
          "now. ETA: 15 minutes.",
          "Detected that the \"opam root\" package cache is not present. Creating it now. ETA: "
          "10 minutes.",
          "Detected the global [playground] switch is not present. Creating it now. ETA: 5 "
          "minutes."})
      EXPECT_NE(err.find(warning), std::string::npos) << warning;
  }
}

// Visual Studio is looked for on Windows only: elsewhere a missing record
// runs nothing.
TEST_F(InitSystem, VisualStudioIsLocatedOnWindowsOnly) {
  // Everything except the Visual Studio record is ready, so the locator is the one script that
  // could run. On "linux" and "macosx" the configuration is not computed either, which shows that
  // the step is left before it asks for one.
  for (const auto& [system, locates] :
       {std::pair{"win64", true}, std::pair{"linux", false}, std::pair{"macosx", false}}) {
    SCOPED_TRACE(system);
    // A machine of its own, because the system is fixed at construction. Calling
    // use_test_environment on it points the scripts at its log instead of the fixture's.
    Machine machine(system);
    machine.install_scripts();
    machine.use_test_environment();
    machine.ready_compiler();
    machine.opam_root(config_head + "\n" + config_tail, true, false);
    machine.ready_playground();
    testing::internal::CaptureStderr();
    EXPECT_EQ(machine.run(), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::vector<std::string> located{"env", machine.vsstudio_line()};
    EXPECT_EQ(machine.log_lines(), locates ? located : std::vector<std::string>{});
    EXPECT_EQ(err.find("Visual Studio") != std::string::npos, locates) << err;
    EXPECT_EQ(machine.cfg_calls, locates ? 1 : 0);
  }
}

TEST_F(InitSystem, FailingScriptStopsTheSequence) {
  const std::string_view scripts[] = {vsstudio_script, compiler_script, opam_root_script,
                                      playground_script};
  for (std::size_t i = 0; i < std::size(scripts); ++i) {
    SCOPED_TRACE(scripts[i]);
    Machine fresh;
    fresh.install_scripts();
    fresh.use_test_environment();
    // The control file goes by the base name, while the error message below names the script by
    // its whole relative path.
    fresh.end_with(path::basename(scripts[i]), "3");
    testing::internal::CaptureStderr();
    auto result = fresh.run();
    testing::internal::GetCapturedStderr();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message,
              "<builtin>/" + std::string(scripts[i]) + " exited with error code 3");
    // Two lines per script started, the failing one included: a failure in the third script (i =
    // 2) leaves 2 * 3 = 6 lines, and a seventh would mean that the run went on.
    EXPECT_EQ(fresh.log_lines().size(), 2 * (i + 1));
  }
}

// Signal 9 gives 137, returned as a value and not as an error. The sequence therefore has to stop
// on a nonzero value too, which the log shows by ending at the compiler script.
TEST_F(InitSystem, ScriptKilledBySignalEndsTheRunWith128PlusTheSignal) {
  m.end_with("install-ocaml-compiler.sh", "kill");
  testing::internal::CaptureStderr();
  EXPECT_EQ(m.run(), 128 + 9);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(m.log_lines(),
            (std::vector<std::string>{"env", m.vsstudio_line(), "env", m.compiler_line()}));
}

// The very first script fails, so the directory has been made and used but the run leaves early;
// its removal must not depend on reaching the end.
TEST_F(InitSystem, WorkingDirectoryIsDeletedAlsoOnError) {
  m.end_with("cache-vsstudio.bat", "5");
  testing::internal::CaptureStderr();
  auto result = m.run({.delete_temp_dir = true});
  testing::internal::GetCapturedStderr();
  ASSERT_FALSE(result);
  EXPECT_EQ(exists(m.work), "absent");
}

// The cases build on each other: winget is added for the second and stays. The git check comes
// before the configuration is asked for, so cfg_calls is still 0 after both runs.
TEST_F(InitSystem, GitIsRequiredToCreateTheCompiler) {
  m.ready_vsstudio();
  ASSERT_TRUE(platform::files::remove_file(path::join(m.path_dir, "git")));
  struct Case {
    bool winget;
    const char* instruction;
  };
  const Case cases[] = {
      {false, "Download and install Git for Windows from https://gitforwindows.org/."},
      {true, "Run:\n     winget install Git.Git\n   to install Git for Windows."},
  };
  for (const auto& c : cases) {
    if (c.winget) Machine::program(m.path_dir, "winget");
    auto result = m.run();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message,
              "Detected that the system native code OCaml compiler is not present. Ordinarily "
              "this program would automatically install the system native code OCaml compiler. "
              "However, the Git source control system is required for automatic installation."
              "\n\nSOLUTION:\n1. " +
                  std::string(c.instruction) + "\n2. Re-run this program in a _new_ terminal.");
    EXPECT_EQ(m.cfg_calls, 0);
  }
}

// The version is read from the extracted compiler sources, so rewriting that file is enough to
// choose it. With Visual Studio ready, the empty log shows that the version is rejected before
// even the env wrapper is started.
TEST_F(InitSystem, UnsupportedCompilerVersionRunsNoScript) {
  m.ready_vsstudio();
  test_support::write_file(path::join(m.scripts, "vendor/velq-compiler/src/version.ocaml.txt"),
                           "4.13.1");
  testing::internal::CaptureStderr();
  auto result = m.run();
  testing::internal::GetCapturedStderr();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message,
            "Only 4.12.1, 4.14.0 and 4.14.2 are supported VelQ versions, not 4.13.1");
  EXPECT_EQ(m.log_lines(), std::vector<std::string>{});
}

// An ocamlopt found on PATH but not beside ocamlc must not count, as the pair could come from
// different installations. Everything else is ready, so a build shows as exactly two log lines,
// the wrapper's and the compiler script's.
TEST_F(InitSystem, OcamloptIsLookedForBesideOcamlc) {
  struct Case {
    const char* what;
    const char* home_below_dir;  // the installation home
    bool ocamlopt_in_bin;
    bool ocamlopt_on_path;
    bool builds;
  };
  const Case cases[] = {
      {"both in home/bin", "home", true, false, false},
      {"usr layout", "x/usr", true, false, false},
      {"ocamlopt only on PATH", "home", false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Machine t;
    t.install_scripts();
    t.use_test_environment();
    const std::string home = t.dir / c.home_below_dir;
    ASSERT_TRUE(t.vars->set("OmbrixOCamlHome", home));
    // install_scripts put its opam into the machine's default home; the home chosen here needs one
    // of its own.
    Machine::program(path::join(home, "bin"), "opam");
    Machine::program(path::join(home, "bin"), "ocamlc");
    if (c.ocamlopt_in_bin) Machine::program(path::join(home, "bin"), "ocamlopt");
    if (c.ocamlopt_on_path) Machine::program(t.path_dir, "ocamlopt");
    t.ready_vsstudio();
    t.opam_root(config_head + "\n", true, false);
    t.ready_playground();
    testing::internal::CaptureStderr();
    EXPECT_EQ(t.run(), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(t.log_lines().size(), c.builds ? 2u : 0u);
  }
}

TEST_F(InitSystem, OpamRootActions) {
  struct Case {
    const char* what;
    std::string config;
    bool repo;
    bool disable_sandboxing;
    // A function and not a list, because the expected lines contain the scratch paths of a machine
    // that is made later, inside the loop.
    std::vector<std::string> (*expected_log)(const Machine&);
    int cfg_calls;
    std::string config_after;
    bool listed = true;
    bool central = true;
    // Searching for an empty text succeeds at position 0, so a case that leaves this out makes no
    // demand on the warnings.
    const char* warning = "";
  };
  const std::string sandboxed = config_head + sandbox_block_lf + config_tail;
  const std::string clean = config_head + config_tail;
  const Case cases[] = {
      {"sandboxed, left alone", sandboxed, true, false,
       [](const Machine&) { return std::vector<std::string>{}; }, 0, sandboxed},
      {"sandboxed, unsandboxed in place", sandboxed, true, true,
       [](const Machine&) { return std::vector<std::string>{}; }, 1,
       config_head + "\n" + config_tail},
      {"sandboxed without repository: recreated with -x", sandboxed, false, true,
       [](const Machine& m) {
         return std::vector<std::string>{"env", m.opam_root_line(true, true)};
       },
       1, sandboxed},
      {"missing repository: recreated", clean, false, false,
       [](const Machine& m) {
         return std::vector<std::string>{"env", m.opam_root_line(false, true)};
       },
       1, clean},
      {"repository files the configuration does not list: recreated", clean, true, false,
       [](const Machine& m) {
         return std::vector<std::string>{"env", m.opam_root_line(false, true)};
       },
       1, clean, false, true, "is missing the VelQ repository"},
      {"without the central repository's files: recreated", clean, true, false,
       [](const Machine& m) {
         return std::vector<std::string>{"env", m.opam_root_line(false, true)};
       },
       1, clean, true, false, "is missing the files of the central opam repository"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Machine t;
    t.ready_up_to_the_opam_root();
    t.ready_playground();
    // Repository files and listing are combined so that a case without files is not listed either.
    // The listed flag therefore matters just for the case that has the files.
    t.opam_root(c.config, c.repo, false, c.listed && c.repo, c.central);
    testing::internal::CaptureStderr();
    EXPECT_EQ(t.run({.disable_sandboxing = c.disable_sandboxing}), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.warning), std::string::npos) << err;
    EXPECT_EQ(t.log_lines(), c.expected_log(t));
    EXPECT_EQ(t.cfg_calls, c.cfg_calls);
    // Comparing the whole file shows both that the wrappers went and that a root which should be
    // left alone was not touched.
    EXPECT_EQ(test_support::read_file(path::join(t.opamroot, "config")), c.config_after);
  }
}

// opam rewrites the root's configuration in place: an interrupt can leave
// it empty or cut short, and every later opam command ends at once. It is
// kept aside, whole, and the root script sets the root up as one that lost
// its configuration.
TEST_F(InitSystem, ConfigThatOpamCannotReadIsKeptAsideAndTheRootMadeAgain) {
  struct Case {
    const char* what;
    std::string config;
    std::vector<std::string> kept_before;  // below the root, already there
    std::string kept_as;
  };
  // The first 40 bytes are the 20 of the opam-version line and 20 of the next, which end right
  // after the opening quote of the root version: an unfinished string. At 300 bytes the list of
  // eval-variables is still open. In the last case the first two names are taken, so the next free
  // one is "config.damaged.3".
  const Case cases[] = {
      {"emptied", "", {}, "config.damaged"},
      {"cut to its first 40 bytes", real_config.substr(0, 40), {}, "config.damaged"},
      {"cut again later",
       real_config.substr(0, 300),
       {"config.damaged", "config.damaged.2"},
       "config.damaged.3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Machine t;
    t.ready_up_to_the_opam_root();
    t.ready_playground();
    t.opam_root(c.config, true, false);
    for (const auto& name : c.kept_before)
      test_support::write_file(path::join(t.opamroot, name), "earlier\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(t.run(), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    // The stand-in of the root script writes no configuration, which the
    // playground then lacks.
    EXPECT_EQ(t.log_lines(), (std::vector<std::string>{"env", t.opam_root_line(false, true), "env",
                                                       t.playground_line(true)}));
    EXPECT_NE(err.find("has a configuration that opam cannot read"), std::string::npos) << err;
    const std::string kept = path::join(t.opamroot, c.kept_as);
    EXPECT_NE(err.find("is kept as " + kept), std::string::npos) << err;
    EXPECT_EQ(test_support::read_file(kept), c.config);
    // Earlier kept files must keep their content; reusing a taken name would lose what an earlier
    // run saved.
    for (const auto& name : c.kept_before)
      EXPECT_EQ(test_support::read_file(path::join(t.opamroot, name)), "earlier\n");
    // The damaged file is moved and not copied, so the root script meets a root without a
    // configuration.
    EXPECT_EQ(exists(path::join(t.opamroot, "config")), "absent");
  }
}

TEST(InitSystemPure, OpamRootClassification) {
  struct Case {
    const char* what;
    std::optional<std::string> config;
    bool repo_dir, repo_archive;
    opamroot_status expected;
    std::optional<bool> listed = std::nullopt;  // with the files, by default
    bool central = true;                        // the central repository's files
  };
  const std::string clean = config_head + config_tail;
  const std::string sandboxed = config_head + sandbox_block_lf + config_tail;
  const std::string sandboxed_crlf = config_head + sandbox_block_crlf + config_tail;
  // A cut between two fields leaves text that still parses, so it is classified by its other facts
  // and comes out as Ready; a cut inside a string or list does not parse and counts as no
  // configuration. A single mention of the hook is enough for Sandboxed, in whatever field it
  // stands.
  const Case cases[] = {
      {"no config", std::nullopt, true, true, opamroot_status::Not_present},
      {"no repository", clean, false, false, opamroot_status::Missing_repository},
      {"sandboxed without repository", sandboxed, false, false,
       opamroot_status::Missing_repository},
      {"repository directory", clean, true, false, opamroot_status::Ready},
      {"repository archive only", clean, false, true, opamroot_status::Ready},
      {"sandboxed", sandboxed, true, false, opamroot_status::Sandboxed},
      {"sandboxed with CR LF", sandboxed_crlf, false, true, opamroot_status::Sandboxed},
      {"only the hook", "opam-version: \"2.0\"\nx: \"%{hooks}%/sandbox.sh\"\n", true, false,
       opamroot_status::Sandboxed},
      {"config emptied", "", true, true, opamroot_status::Not_present},
      {"config cut to its first 40 bytes", real_config.substr(0, 40), true, true,
       opamroot_status::Not_present},
      {"config cut in its list of variables", real_config.substr(0, 300), true, false,
       opamroot_status::Not_present},
      {"config cut between two fields", real_config.substr(0, real_config.find("default-compiler")),
       true, false, opamroot_status::Ready},
      {"repository archive the configuration does not list", clean, false, true,
       opamroot_status::Missing_repository, false},
      {"repository directory, sandboxed, not listed", sandboxed, true, false,
       opamroot_status::Missing_repository, false},
      {"listed without its files", clean, false, false, opamroot_status::Missing_repository, true},
      {"without the central repository's files", clean, true, false,
       opamroot_status::Missing_repository, std::nullopt, false},
      {"without the central repository's files, sandboxed", sandboxed, true, false,
       opamroot_status::Missing_repository, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Machine t;
    // Without a configuration just the root directory is made, so the repository flags of that
    // case have no effect.
    if (c.config)
      t.opam_root(*c.config, c.repo_dir, c.repo_archive, c.listed, c.central);
    else
      ASSERT_TRUE(platform::files::make_dirs(t.opamroot));
    EXPECT_EQ(get_opamroot_status(t.opam), c.expected);
  }
}

// A playground with its state is created again when the root's configuration
// does not list it (opam wrote it anew after losing the old one).
TEST_F(InitSystem, PlaygroundThatTheRootDoesNotListIsCreatedAgain) {
  struct Case {
    const char* what;
    std::string config;
    bool created;
  };
  // The name has to equal a whole string of the installed-switches field. "/x/playground" and
  // "playground2" merely contain it, and "playground" in the field switch is the selected switch,
  // not a listed one.
  const Case cases[] = {
      {"listed", config_head + "\n" + config_tail, false},
      {"listed among others on lines of their own",
       "opam-version: \"2.0\"\ninstalled-switches: [\n  \"/p/q\"\n  \"playground\"\n]\n" +
           config_tail,
       false},
      {"no installed switches", "opam-version: \"2.0\"\nrepositories: \"default\"\n", true},
      {"other switches only",
       "opam-version: \"2.0\"\ninstalled-switches: [\"/x/playground\" \"playground2\"]\nswitch: "
       "\"playground\"\n",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Machine t;
    t.ready_up_to_the_opam_root();
    t.opam_root(c.config, true, false);
    t.ready_playground();
    t.expect_playground_created(c.created);
  }
}

// The playground counts as there only when the switch script completed it
// for this version and it selects the distribution's repository: a run of
// the script that ended early (an interrupt) leaves no mark, and the next
// initialisation runs it again to do what is left.
TEST_F(InitSystem, PlaygroundIsCreatedUnlessCompleteAndSelectingTheRepository) {
  const std::string complete = "playground/.velq/opam-cache/switch-complete.2.1.1";
  const std::string switch_config = "playground/.opam-switch/switch-config";
  struct Case {
    const char* what;
    std::vector<std::string> removed;  // below the root
    std::vector<std::string> added;    // empty files below the root
    std::optional<std::string> switch_config;
    std::string root_config;
    bool created;
  };
  // This root selects "default" alone, while root_default_ombrix also holds the distribution's
  // repository. A switch without a repositories field takes the root's selection, so the same
  // switch text gives opposite results under the two roots.
  const std::string root_config = config_head + "\n" + config_tail;
  const std::string root_default_ombrix =
      "opam-version: \"2.0\"\ninstalled-switches: [\"playground\"]\nrepositories: "
      "[\"ombrix-2.1.1\" \"default\"]\n";
  // A mark for 2.1.0 does not count for 2.1.1, so a new version runs the script again. In the last
  // case the root's selection would be good enough, but a switch without its configuration file
  // still counts as not present.
  const Case cases[] = {
      {"complete", {}, {}, std::nullopt, root_config, false},
      {"the script did not complete it", {complete}, {}, std::nullopt, root_config, true},
      {"completed for another version",
       {complete},
       {"playground/.velq/opam-cache/switch-complete.2.1.0"},
       std::nullopt,
       root_config,
       true},
      {"its selection lacks the distribution's repository",
       {},
       {},
       "opam-version: \"2.0\"\nrepositories: [\"default\"]\n",
       root_config,
       true},
      {"its selection on lines of their own",
       {},
       {},
       "repositories: [\n  \"extra\"\n  \"ombrix-2.1.1\"\n  \"default\"\n]\nopam-version: "
       "\"2.0\"\n",
       root_config,
       false},
      {"no selection of its own, the root's lacks the repository",
       {},
       {},
       "opam-version: \"2.0\"\n",
       root_config,
       true},
      {"no selection of its own, the root's holds the repository",
       {},
       {},
       "opam-version: \"2.0\"\n",
       root_default_ombrix,
       false},
      {"no switch configuration", {switch_config}, {}, std::nullopt, root_default_ombrix, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Machine t;
    t.ready_up_to_the_opam_root();
    t.opam_root(c.root_config, true, false);
    t.ready_playground();
    for (const auto& relpath : c.removed)
      ASSERT_TRUE(platform::files::remove_file(path::join(t.opamroot, relpath)));
    for (const auto& relpath : c.added)
      test_support::write_file(path::join(t.opamroot, relpath), "");
    // The invariant is appended to each replacement text because a missing invariant alone would
    // cause a new creation, and the case would then say nothing about the repository selection.
    if (c.switch_config)
      test_support::write_file(path::join(t.opamroot, switch_config),
                               *c.switch_config + playground_invariant);
    t.expect_playground_created(c.created);
  }
}

// opam rewrites a switch's state in place: an interrupt can leave it empty
// or cut short, without the packages that make the switch work or the
// distribution's pins. Such a playground is made whole again by the switch
// script.
TEST_F(InitSystem, PlaygroundIsCreatedAgainWhenItsStateLacksPackagesOrPins) {
  struct Case {
    const char* what;
    std::string state;
    std::string invariant;  // the switch configuration's
    bool created;
  };
  const std::string installed_both = "installed: [\"conf-withvelq.1\" \"ocaml-system.4.14.1\"]\n";
  const std::string pins = "pinned: [\n  \"astring.0.8.5\"\n]\n";
  // Adding 16 to the position of "installed" leaves `installed: ["con`, a string cut off in its
  // third letter. "conf-withvelq2.1" must not pass for conf-withvelq, so the name is compared as a
  // whole. In the constraint case, "4.14" and "5.0" stand in braces and are versions, not packages
  // to look for.
  const Case cases[] = {
      {"as the switch script left it", playground_state, playground_invariant, false},
      {"emptied", "", playground_invariant, true},
      {"cut short before its pins", playground_state.substr(0, playground_state.find("pinned")),
       playground_invariant, true},
      {"cut short in its installed packages",
       playground_state.substr(0, playground_state.find("installed") + 16), playground_invariant,
       true},
      {"without a package of the invariant installed",
       "installed: [\"ocaml-system.4.14.1\"]\n" + pins, playground_invariant, true},
      {"a package whose name only begins alike",
       "installed: [\"conf-withvelq2.1\" \"ocaml-system.4.14.1\"]\n" + pins, playground_invariant,
       true},
      {"no pins", installed_both + "pinned: []\n", playground_invariant, true},
      {"installed in any version, the invariant's constraints aside", installed_both + pins,
       "invariant: [\"ocaml-system\" {>= \"4.14\" & < \"5.0\"} \"conf-withvelq\"]\n", false},
      {"no invariant in the switch configuration", installed_both + pins, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Machine t;
    t.ready_up_to_the_opam_root();
    t.opam_root(config_head + "\n" + config_tail, true, false);
    t.ready_playground();
    test_support::write_file(path::join(t.opamroot, "playground/.opam-switch/switch-state"),
                             c.state);
    test_support::write_file(
        path::join(t.opamroot, "playground/.opam-switch/switch-config"),
        "opam-version: \"2.0\"\nrepositories: [\"ombrix-2.1.1\" \"default\"]\n" + c.invariant);
    t.expect_playground_created(c.created);
  }
}

TEST(InitSystemPure, OpamFieldHolds) {
  struct Case {
    const char* what;
    std::string text;
    bool holds;  // whether field "f" holds "v\\w"
  };
  // The value sought is v\w, which an opam file writes as "v\\w"; in these literals each backslash
  // is doubled once more. The unescaped spelling therefore does not match. A field ends at the
  // next line that begins with a letter, so a string in the list of g is not taken for one of f,
  // and a string without its closing quote does not count.
  const Case cases[] = {
      {"a string", "f: \"v\\\\w\"\n", true},
      {"in a list", "a: 1\nf: [\"x\" \"v\\\\w\"]\nb: 2\n", true},
      {"on a line of the list", "f: [\n  \"x\"\n  \"v\\\\w\" {\"u\"}\n]\n", true},
      {"CR LF", "f: [\r\n  \"v\\\\w\"\r\n]\r\n", true},
      {"in another field", "f: \"x\"\ng: \"v\\\\w\"\n", false},
      {"after the field's list", "f: [\n  \"x\"\n]\ng: [\n  \"v\\\\w\"\n]\n", false},
      {"a field whose name begins alike", "ff: \"v\\\\w\"\n", false},
      {"part of a string", "f: [\"/v\\\\w\" \"v\\\\w2\"]\n", false},
      {"unescaped", "f: \"v\\w\"\n", false},
      {"no such field", "g: 1\n", false},
      {"an unfinished string", "f: \"v\\\\w", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(opam_field_holds(c.text, "f", "v\\w"), c.holds);
  }
}

// A field that is there with no strings is not one that is missing: a
// switch with an empty repository selection has one of its own.
TEST(InitSystemPure, OpamFieldStrings) {
  using Strings = std::vector<std::string>;
  struct Case {
    const char* what;
    std::string text;
    std::optional<Strings> strings;  // of field "f"
  };
  // nullopt and an empty list have to stay apart: the first lets a switch fall back on the root's
  // repositories, the second is a selection that holds none. Strings in braces are returned with
  // the others, so "b" stands between "a" and "c".
  const Case cases[] = {
      {"no such field", "g: [\"a\"]\n", std::nullopt},
      {"an empty list", "f: []\ng: [\"a\"]\n", Strings{}},
      {"strings over lines", "f: [\n  \"a\" {\"b\"}\n  \"c\"\n]\ng: \"d\"\n",
       Strings{"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(opam_field_strings(c.text, "f"), c.strings);
  }
}

TEST(InitSystemPure, TurnOffSandboxing) {
  struct Case {
    const char* what;
    std::string before;
    std::string after;
    const char* logged;
    opamroot_status status_after;
  };
  // The block without its leading line end, for places where the text before it already ends its
  // line or where nothing comes before it.
  const std::string six_lines = sandbox_block_lf.substr(1);
  const std::string unsandboxed = config_head + "\n" + config_tail;
  // Names the hook in a single line instead of the six-line form, so it is not recognised as a
  // block: the text stays as it is and the hook is reported.
  const std::string odd =
      config_head + "\nwrap-build-commands: [\"%{hooks}%/sandbox.sh\" \"build\"]\n" + config_tail;
  // Here the six lines follow "x: " and so do not start a line. Cutting them out would leave a
  // field without a value, so the file has to stay unchanged.
  const std::string mid_line = config_head + "\nx: " + six_lines + config_tail;
  // In the doubled case the first block's leading line end closes the field before it, and the
  // second's forms an empty line that goes with its block; one line end remains. The CR LF cases
  // expect the surrounding line ends to stay CR LF.
  const Case cases[] = {
      {"right after a field", config_head + sandbox_block_lf + config_tail, unsandboxed,
       "Removed sandbox wrappers from", opamroot_status::Ready},
      {"after an empty line, which goes with it",
       config_head + "\n" + sandbox_block_lf + config_tail, unsandboxed,
       "Removed sandbox wrappers from", opamroot_status::Ready},
      {"between two fields",
       "opam-version: \"2.0\"\ndepext-cannot-install: false\n" + six_lines + "download-jobs: 3\n",
       "opam-version: \"2.0\"\ndepext-cannot-install: false\ndownload-jobs: 3\n",
       "Removed sandbox wrappers from", opamroot_status::Ready},
      {"at the start of the file", six_lines + config_head + "\n" + config_tail, unsandboxed,
       "Removed sandbox wrappers from", opamroot_status::Ready},
      {"CR LF", config_head + sandbox_block_crlf + config_tail, config_head + "\r\n" + config_tail,
       "Removed sandbox wrappers from", opamroot_status::Ready},
      {"CR LF after an empty line", "opam-version: \"2.0\"\r\n" + sandbox_block_crlf + "b: 2\r\n",
       "opam-version: \"2.0\"\r\nb: 2\r\n", "Removed sandbox wrappers from",
       opamroot_status::Ready},
      {"twice", config_head + sandbox_block_lf + sandbox_block_lf + config_tail, unsandboxed,
       "Removed sandbox wrappers from", opamroot_status::Ready},
      {"hook in another form", odd, odd, "is still configured for sandboxing",
       opamroot_status::Sandboxed},
      // Which opam cannot read either: the root is made again.
      {"the lines in the middle of a line", mid_line, mid_line,
       "is still configured for sandboxing", opamroot_status::Not_present},
  };
  // The message about removed wrappers is expected on stderr, so the level is set to info for the
  // loop. The level is shared by the whole program and is put back at the end for later tests.
  const auto level = logs::level();
  logs::set_level(logs::Level::info);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Machine t;
    t.opam_root(c.before, true, false);
    const std::string config = path::join(t.opamroot, "config");
    // The mode tells whether the file was written again (as 0644).
    const bool posix = base::host_style == PathStyle::posix;
    // 0600 differs from the 0644 of a newly written file, so the mode reveals a rewrite even if
    // the text came out the same.
    if (posix) {
      ASSERT_TRUE(platform::files::set_permissions(config, 0600));
    }
    testing::internal::CaptureStderr();
    // A hook that remains still gives 0: it is reported as a warning and does not stop the
    // initialisation.
    EXPECT_EQ(turn_off_sandboxing(t.opam), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.logged), std::string::npos) << err;
    EXPECT_EQ(test_support::read_file(config), c.after);
    EXPECT_EQ(get_opamroot_status(t.opam), c.status_after);
    if (posix) {
      EXPECT_EQ(platform::files::permissions(config), c.after == c.before ? 0600u : 0644u);
    }
  }
  logs::set_level(level);
}

TEST(InitSystemPure, CompilerPins) {
  struct Case {
    const char* version;
    const char* commit;  // nullptr: unsupported
  };
  // Versions are compared exactly. "4.14.2 " with its space is refused, as is the shortened
  // "4.14", and the message repeats the version just as it was given.
  const Case cases[] = {
      {"4.14.0", "15553b77175270d987058b386d737ccb939e8d5a"},
      {"4.12.1", "46c947827ec2f6d6da7fe5e195ae5dda1d2ad0c5"},
      {"4.14.2", "8eb41f72ded84df884c3671734c947f612091f84"},
      {"4.14.2 ", nullptr},
      {"4.14", nullptr},
      {"4.13.1", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    auto commit = compiler_commit_of(c.version);
    if (c.commit)
      EXPECT_EQ(commit, c.commit);
    else
      EXPECT_EQ(commit.error().message,
                "Only 4.12.1, 4.14.0 and 4.14.2 are supported VelQ versions, not " +
                    std::string(c.version));
  }
}

// Fills in the configuration by hand and passes the Windows style, so these command lines are
// checked on a POSIX host as well, without any of the paths existing.
TEST(InitSystemPure, WindowsCommandLines) {
  SystemConfig config;
  config.scripts_dir = "C:\\t\\scripts";
  config.env_exe_wrapper = {"C:\\msys64\\usr\\bin\\env.exe"};
  config.target_abi = "windows_x86_64";
  config.msys2_dir = "C:\\msys64";
  config.opam_home = "C:\\VelQ\\";
  // The batch file follows the wrapper directly, while the shell scripts below have /bin/sh in
  // between, since Windows does not start a .sh file by itself.
  EXPECT_EQ(vsstudio_command(config, PathStyle::windows),
            (std::vector<std::string>{"C:\\msys64\\usr\\bin\\env.exe",
                                      "C:\\t\\scripts\\cache-vsstudio.bat", "-VelqPath",
                                      "C:\\t\\scripts"}));
  // The two flags are disable_sandboxing = false and reinit = true: no -x appears, and -i closes
  // the line.
  EXPECT_EQ(opam_root_command(config, "C:\\o", "C:\\VelQ\\", false, true, PathStyle::windows),
            (std::vector<std::string>{
                "C:\\msys64\\usr\\bin\\env.exe", "/bin/sh",
                "C:\\t\\scripts\\vendor\\pkgrt\\src\\unix\\private\\init-opam-root.sh", "-p",
                "windows_x86_64", "-o", "C:\\VelQ\\", "-r", "C:\\o", "-v", "C:\\VelQ\\", "-c",
                "git+https://" + std::string(velq_config::ocaml_opam_repository_host) +
                    "/ocaml/opam-repository.git#6c3f73f42890cc19f81eb1dec8023c2cd7b8b5cd",
                "-i"}));
  auto playground = playground_command(config, "C:\\VelQ\\", "C:\\o", PathStyle::windows);
  // Index 2 is the script: the wrapper is at 0 and /bin/sh at 1.
  EXPECT_EQ(playground.at(2), "C:\\t\\scripts\\vendor\\pkgrt\\src\\unix\\create-opam-switch.sh");
  EXPECT_EQ(playground.back(), "PKG_CONFIG_SYSTEM_LIBRARY_PATH=");
}

TEST(InitSystemPure, CommandProcessorWords) {
  struct Case {
    const char* word;
    bool accepted_direct;
    bool accepted_through_wrapper;
  };
  // Spaces and parentheses pass, as each word is quoted. Percent, exclamation mark, quote, line
  // end and tab are refused either way, because quotes do not neutralise them. The operators
  // depend on how the batch file is started, so they differ between the two columns.
  const Case cases[] = {
      {"C:\\Users\\A B\\AppData\\Local\\Temp\\velq-initsystem-wd-1a2b3c\\scripts", true, true},
      {"-VelqPath", true, true},
      {"C:\\Users\\A (x86)\\s", true, true},
      {"C:\\Users\\%USERNAME%\\x", false, false},
      {"C:\\a!b", false, false},
      {"C:\\a\"b", false, false},
      {"C:\\a\nb", false, false},
      {"C:\\a\tb", false, false},
      {"C:\\Tom&Jerry\\s", true, false},
      {"C:\\a^b", true, false},
      {"C:\\a|b", true, false},
      {"C:\\a>b", true, false},
      {"C:\\a<b", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(check_command_processor_words({"-VelqPath", c.word}, false).has_value(),
              c.accepted_direct);
    EXPECT_EQ(check_command_processor_words({"-VelqPath", c.word}, true).has_value(),
              c.accepted_through_wrapper);
  }
}

TEST(InitSystemPure, RunCommandOutcomes) {
  if (base::host_style == PathStyle::windows) GTEST_SKIP() << "runs /bin/sh";
  struct Case {
    std::vector<std::string> command;
    PathStyle style;
    std::string expected;
  };
  // The style changes just the separators of the script's name in the message; the command itself
  // runs the same. In the last case the shell sends itself TERM, signal 15, which gives 128 + 15 =
  // 143 as a value and not as an error.
  const Case cases[] = {
      {{"/bin/sh", "-c", "exit 0"}, PathStyle::posix, "ok 0"},
      {{"/bin/sh", "-c", "exit 4"},
       PathStyle::posix,
       "error <builtin>/vendor/x/y.sh exited with error code 4"},
      {{"/bin/sh", "-c", "exit 4"},
       PathStyle::windows,
       "error <builtin>\\vendor\\x\\y.sh exited with error code 4"},
      {{"/bin/sh", "-c", "kill -s TERM $$"}, PathStyle::posix, "ok 143"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command.back());
    auto r = run_command(c.command, "vendor/x/y.sh", c.style);
    EXPECT_EQ(r ? "ok " + std::to_string(*r) : "error " + r.error().message, c.expected);
  }
  // A program that cannot be started has no exit code, so its error must not be worded like that
  // of a script that ran and failed.
  auto missing = run_command({"/nonexistent/velq-test-program"}, "x.sh");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message.find("exited with error code"), std::string::npos);
}

}  // namespace
}  // namespace init_system
