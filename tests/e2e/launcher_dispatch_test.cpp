// with-velq under its own name and under tool names: the child command of
// each dispatch shape, the banner, bytecode tools behind a real ocamlrun,
// and the first-use system initialisation.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/base/path.hpp"
#include "common/base/path_list.hpp"
#include "common/platform/exe_lookup.hpp"
#include "common/platform/file_copy.hpp"
#include "common/platform/files.hpp"
#include "launcher_fixture.hpp"

namespace launcher_test {
namespace {

using Lines = std::vector<std::string>;

using LauncherDispatch = Program_test;

// Kept as a string so that it can be appended to an expected PATH prefix. Ending the prefix with
// the separator makes the last expected entry match whole, not just as the beginning of a longer
// directory name.
const std::string sep(1, base::path_list_sep());

// The banner of this build's version, up to the web addresses.
const std::string banner_line1 =
    "VelQ 2.1.1: Open source. Full-stack OCaml." + std::string(13, ' ');
// Starts with the newline that ends the first banner line, so the full text is line1, an address,
// line2, an address and two newlines, with nothing else in between.
const std::string banner_line2 =
    "\nKorvo: 30 day risk free. C/C++/Java/Swift and OCaml." + std::string(3, ' ');

// Goes through four spellings of the launcher's own name: plain, upper case with an extension,
// with an underscore, and in the DOS 8.3 short form. The exit code shows that the child's status
// is handed back, and the env log shows exactly what was started.
TEST_F(LauncherDispatch, OwnNameRunsTheArgumentsBehindEnv) {
  // A command that env finds on PATH by its bare name.
  const Lines command = windows ? Lines{"cmd", "/c", "exit 5"} : Lines{"sh", "-c", "exit 5"};
  std::string words = "env";
  for (const auto& word : command) words += " [" + word + "]";
  for (const char* name : {"with-velq", "WITH-VELQ.EXE", "with_velq", "with-v~1"}) {
    SCOPED_TRACE(name);
    // A new installation for each name keeps the env log down to the one run. Since it is not
    // ready, an initialisation would have work to do and would show up as a further env line.
    Installation inst(Options().not_ready());
    auto launcher = inst.shim("bin", name, false);
    Lines argv{launcher};
    argv.insert(argv.end(), command.begin(), command.end());
    auto run = inst.run(argv);
    EXPECT_EQ(run.exit_code, 5) << run.err;
    // No lookup, no tool environment, no system initialisation.
    EXPECT_EQ(inst.log("env"), Lines{words});
  }
  // Without arguments env gets no command and prints its environment instead, which makes the
  // variables set by the launcher readable from standard output.
  Installation inst;
  auto launcher = inst.shim("bin", "with-velq", false);
  auto run = inst.run({launcher});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(inst.log("env"), Lines{"env"});
  const Lines printed = output_lines(run.out);
  EXPECT_NE(std::find(printed.begin(), printed.end(), "VELQ_TARGET_ABI=windows_x86_64"),
            printed.end())
      << run.out;
}

// Each argument shape runs twice, with and without an authoritative opam. A shape is recognised
// only in its exact form: a second argument after --version, a capital in Env, a bare "--" or a
// short option after switch all lead back to the default path behind env.
TEST_F(LauncherDispatch, OpamPassThroughShapesRunOpamDirectly) {
  // The debug line that announces a pass-through; none for the default path.
  const char* const version_line =
      "Detected [opam --version] invocation. Not using 'env opam --version'.";
  const char* const var_line = "Detected [opam var ...] invocation. Not using 'env opam var'";
  const char* const env_line =
      "Detected [opam env ...] invocation. Not using 'env opam env' so Opam can discover the "
      "parent shell";
  const char* const switch_line =
      "Detected [opam switch] invocation. Not using 'env opam switch' so Opam can discover the "
      "parent shell";
  const char* const switch_option_line =
      "Detected [opam switch --some-option ...] invocation. Not using 'env opam switch' so Opam "
      "can discover the parent shell";
  const char* const switch_list_line =
      "Detected [opam switch list ...] invocation. Not using 'env opam switch' so Opam can "
      "discover the parent shell";
  struct Case {
    std::vector<std::string> args;
    // The expected debug text, or null when opam is to run behind env.
    const char* line;
  };
  const Case cases[] = {
      {{"--version"}, version_line},
      {{"--version", "--verbose"}, nullptr},
      {{"var", "prefix"}, var_line},
      {{"env"}, env_line},
      {{"Env"}, nullptr},
      {{"switch"}, switch_line},
      {{"switch", "--help"}, switch_option_line},
      {{"switch", "--"}, nullptr},
      {{"switch", "-h"}, nullptr},
      {{"switch", "list", "--short"}, switch_list_line},
      {{"install", "dune"}, nullptr},
  };
  for (bool authoritative : {false, true}) {
    for (const auto& c : cases) {
      std::string label = authoritative ? "authoritative:" : "sibling:";
      for (const auto& a : c.args) label += " " + a;
      SCOPED_TRACE(label);
      Installation inst;
      auto opam = inst.shim("bin", "opam");
      std::string real = real_of(opam);
      if (authoritative) {
        // The shim's own "-real" sibling is installed in this round too, so finding the
        // authoritative path in the tool log proves that it takes precedence over the sibling.
        real = inst.authoritative_opam();
        inst.recording_tool(real);
      }
      std::vector<std::string> argv{opam};
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      // The debug lines are compared below, so the run needs tracing switched on.
      auto run = inst.run(argv, {{"VELQ_BUILD_TRACE", "ON"}, {"VELQ_BUILD_TRACE_LEVEL", "2"}});
      ASSERT_EQ(run.exit_code, 0) << run.err;

      std::string words;
      for (const auto& a : c.args) words += " [" + a + "]";
      // Comparing the whole log checks the chosen program, its arguments and that it ran once, for
      // example "<real> [var] [prefix]".
      EXPECT_EQ(inst.log("tool"), Lines{real + words});
      if (c.line) {
        EXPECT_TRUE(inst.log("env").empty());
        // Log lines name the program as it was started.
        EXPECT_TRUE(has_line(run.err, base::path::basename(opam) + ": [DEBUG] " + c.line))
            << run.err;
      } else {
        EXPECT_FALSE(contains(run.err, "[DEBUG] Detected [opam ")) << run.err;
        // For "install dune" the line is "env [<real>] [install] [dune]": the program comes first,
        // then its arguments unchanged.
        EXPECT_EQ(inst.log("env"), Lines{"env [" + real + "]" + words});
      }
      // opam gets no tool environment.
      EXPECT_EQ(inst.recorded_env("tool").count("OCAMLFIND_CONF"), 0u);
    }
  }
}

// The banner goes to standard error, and only when a toplevel is started without arguments: "down"
// with a script prints nothing, and neither does a tool such as dune.
TEST_F(LauncherDispatch, BannerBeforeInteractiveToplevelsOnly) {
  const std::string banner = banner_line1 + "https://velq.example.org/docs/" + banner_line2 +
                             "https://korvo.example.com/pricing/\n\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // The complete expected standard error, or only its beginning when the text ends with " in ".
    std::string err;
  };
  const Case cases[] = {
      {"down", {}, banner},
      {"OCAML", {}, banner},  // a native tool by the exact bytecode test, a toplevel all the same
      // No ocamlrun beside it: the banner still comes before the lookup fails.
      {"utop", {}, banner + "FATAL: ocamlrun: no such command in "},
      {"down", {"x.ml"}, ""},
      {"dune", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Installation inst;
    // utop gets no "-real" sibling, as its run is expected to end at the ocamlrun lookup.
    std::string shim = inst.shim("bin", c.name, std::string_view(c.name) != "utop");
    std::vector<std::string> argv{shim};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto run = inst.run(argv);
    // The failure message goes on with a directory inside the temporary installation, which the
    // table can't hold, so this case compares only the prefix.
    if (c.err.ends_with(" in "))
      EXPECT_TRUE(run.err.starts_with(text_output(c.err))) << run.err;
    else
      EXPECT_EQ(run.err, text_output(c.err));
  }
}

// Checks the library variables and the PATH order that a bytecode tool receives. The installation
// is not ready, so the single env line at the end also shows that no initialisation was tried.
TEST_F(LauncherDispatch, BytecodeToolGetsThePrecompiledTree) {
  Installation inst(Options().not_ready());
  auto ocamlfind = inst.shim("usr/bin", "ocamlfind");
  const std::string bc = inst.velq_home + "/desktop/bc";
  for (const char* d : {"/lib/ocaml/stublibs", "/lib/stublibs", "/usr/bin"})
    ASSERT_TRUE(platform::files::make_dirs(native(bc + d)));
  // An empty file is enough, because the recording tool never reads it and only the path handed
  // over is compared.
  const std::string conf = native(inst.velq_home + "/usr/lib/findlib-precompiled.conf");
  test_support::write_file(conf, "");
  // The inherited OCAMLFIND_CONF must lose against the precompiled one. Without it the test could
  // not tell replacing a value from setting a missing one.
  auto run = inst.run({ocamlfind, "list"}, {{"OCAMLFIND_CONF", native("/inherited")}});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Not const, because operator[] is used below: a variable that was not recorded reads as an
  // empty string and fails the comparison.
  auto child = inst.recorded_env("tool");
  EXPECT_EQ(child["OCAMLLIB"], native(bc + "/lib/ocaml"));
  EXPECT_EQ(child["OCAMLFIND_CONF"], conf);
  EXPECT_TRUE(
      child["PATH"].starts_with(path_list({native(bc + "/usr/bin"), native(bc + "/lib/stublibs"),
                                           native(bc + "/lib/ocaml/stublibs")}) +
                                sep))
      << child["PATH"];
  // A bytecode tool never initialises the system: env ran the tool only.
  EXPECT_EQ(inst.log("env"), Lines{"env [" + real_of(ocamlfind) + "] [list]"});
}

// Uses a real ocamlrun and toplevel instead of recording tools, so the order of program, bytecode
// file and script is proved by a script that really runs.
TEST_F(LauncherDispatch, RealToplevelRunsBehindOcamlrun) {
  if (windows) GTEST_SKIP() << "Debian's ocamlrun and ocaml toplevel are Linux programs";
  auto ocamlrun = platform::find_executable("ocamlrun");
  auto toplevel = platform::find_executable("ocaml");
  if (!ocamlrun || !toplevel) GTEST_SKIP() << "Debian's ocaml-nox is not installed";
  Installation inst(Options().not_ready());
  // No recording tool here: the copied toplevel takes the "-real" place itself.
  auto shim = inst.shim("usr/bin", "ocaml", false);
  const std::string bin = inst.velq_home + "/usr/bin";
  ASSERT_TRUE(platform::file_copy::copy_streamed(*toplevel, bin + "/ocaml-real", 0755, 1 << 20));
  // The script prints MSYSTEM, so its output shows that the tool environment reached the toplevel.
  // It lies in the home directory, which is the working directory of each run, and can be named
  // without a path.
  test_support::write_file(inst.home + "/one.ml",
                           "print_endline (\"hello from \" ^ Sys.getenv \"MSYSTEM\");;\n");

  // Run before ocamlrun is copied in: the lookup expects it in the shim's own directory, so the
  // one installed on the machine does not help.
  auto missing = inst.run({shim, "one.ml"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err, "FATAL: ocamlrun: no such command in " + bin + "\n");

  ASSERT_TRUE(platform::file_copy::copy_streamed(*ocamlrun, bin + "/ocamlrun", 0755, 1 << 20));
  auto run = inst.run({shim, "one.ml"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "hello from CLANG64\n");
  EXPECT_EQ(run.err, "");
  // One line after two runs: the run without ocamlrun ended before it started env.
  EXPECT_EQ(inst.log("env"), Lines{"env [" + bin + "/ocamlrun] [" + bin + "/ocaml-real] [one.ml]"});

  // An error inside the toplevel is the child's own failure. Its non-zero status comes back
  // without a FATAL line from the launcher.
  auto failing = inst.run({shim, "missing.ml"});
  EXPECT_NE(failing.exit_code, 0);
  EXPECT_FALSE(contains(failing.err, "FATAL")) << failing.err;
}

// Bytecode mode, the bytecode tools in bin and a nested run skip the initialisation. The same
// ocamlc counts as native when its shim lies in another directory.
TEST_F(LauncherDispatch, NativeToolsInitialiseTheSystemFirst) {
  struct Case {
    const char* name;
    const char* dir;
    const char* tool;
    std::string mode;
    bool nested;
    bool initialises;
  };
  const Case cases[] = {
      {"dune in bin", "bin", "dune", "", false, true},
      {"dune in bytecode mode", "bin", "dune", "byte", false, false},
      {"ocamlc in bin is bytecode", "bin", "ocamlc", "", false, false},
      {"ocamlc elsewhere is native", "tools", "ocamlc", "", false, true},
      {"opam install", "bin", "opam", "", false, true},
      {"nested", "bin", "dune", "", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Installation inst(Options().with_mode(c.mode));
    // Takes the switch state out of an otherwise ready system, so creating the playground switch
    // is the one thing left to initialise.
    ASSERT_TRUE(platform::files::remove_file(
        native(inst.opam_root + "/playground/.opam-switch/switch-state")));
    auto shim = inst.shim(c.dir, c.tool);
    std::map<std::string, std::string> extra{{"LAUNCHER_TEST_ENV_SKIP", "create-opam-switch.sh"}};
    // Marks the run as nested: the switch is still missing, but the tool must start without
    // creating it.
    if (c.nested) extra["VELQ_GUARD"] = "1";
    std::vector<std::string> argv{shim};
    // "install" is not a pass-through shape, so opam runs behind env and leaves the line checked
    // below.
    if (std::string_view(c.tool) == "opam") argv.push_back("install");
    auto run = inst.run(argv, extra);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    auto env_log = inst.log("env");
    // Must stop the test when the log is empty, since the first and last lines are accessed below.
    ASSERT_FALSE(env_log.empty());
    EXPECT_EQ(env_log.size(), c.initialises ? 2u : 1u);
    if (c.initialises) {
      // The platform passed to the script depends on the host, so either value is accepted.
      EXPECT_TRUE(contains(env_log[0], "create-opam-switch.sh] [-p] [windows_x86_64]") ||
                  contains(env_log[0], "create-opam-switch.sh] [-p] [linux_x86_64]"))
          << env_log[0];
      EXPECT_TRUE(contains(run.err, "Detected the global [playground] switch is not present"))
          << run.err;
    }
    // The tool is always the last thing env starts, whether or not the script came before it.
    EXPECT_TRUE(contains(env_log.back(), "[" + real_of(shim) + "]")) << env_log.back();
    EXPECT_EQ(inst.log("tool").size(), 1u);
  }
}

// Without a Visual Studio record a native tool's first use locates Visual
// Studio on Windows only; elsewhere there is none, and the tool just runs.
TEST_F(LauncherDispatch, VisualStudioIsLocatedOnWindowsOnly) {
  Installation inst;
  // The rest of the system stays ready, so an additional env line can only come from the search
  // for Visual Studio.
  ASSERT_TRUE(platform::files::remove_file(native(inst.parent_home + "/vsstudio.dir.txt")));
  auto dune = inst.shim("bin", "dune");
  auto run = inst.run({dune}, {{"LAUNCHER_TEST_ENV_SKIP", "cache-vsstudio.bat"}});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  auto env_log = inst.log("env");
  ASSERT_EQ(env_log.size(), windows ? 2u : 1u) << run.err;
  if (windows) {
    EXPECT_TRUE(contains(env_log[0], "cache-vsstudio.bat] [-VelqPath]")) << env_log[0];
  }
  EXPECT_EQ(env_log.back(), "env [" + real_of(dune) + "]");
  // Compares for equality with the host flag, so the message must appear on Windows and must be
  // absent elsewhere.
  EXPECT_EQ(contains(run.err, "Visual Studio"), windows) << run.err;
  EXPECT_EQ(inst.log("tool").size(), 1u);
}

// A script ended by a signal is fatal: the launcher exits with 1, doesn't start the tool and
// leaves no work directory of the initialisation behind.
TEST_F(LauncherDispatch, InterruptedInitialisationStopsBeforeTheTool) {
  if (windows) GTEST_SKIP() << "the script's end by a signal needs POSIX signals";
  Installation inst;
  ASSERT_TRUE(platform::files::remove_file(
      native(inst.opam_root + "/playground/.opam-switch/switch-state")));
  auto dune = inst.shim("bin", "dune");
  auto run = inst.run({dune}, {{"LAUNCHER_TEST_ENV_KILL", "create-opam-switch.sh"}});
  EXPECT_EQ(run.exit_code, 1);
  // Only the end is compared, as other messages may come before it.
  EXPECT_TRUE(run.err.ends_with("FATAL: Program interrupted\n")) << run.err;
  EXPECT_TRUE(inst.log("tool").empty());
  for (const auto& name : inst.temp_leftovers())
    EXPECT_FALSE(name.starts_with("velq-initsystem-wd-")) << name;
}

TEST_F(LauncherDispatch, SandboxedOpamRootIsUnsandboxedOnWindowsOnly) {
  // opam has a sandbox only off Windows: a Windows build takes the wrappers
  // out of the opam root's configuration, any other build leaves it alone.
  const std::string sandboxed = test_support::read_file(fixture("opam-config/sandboxed"));
  const std::string unsandboxed = test_support::read_file(fixture("opam-config/unsandboxed"));
  Installation inst;
  const std::string config = native(inst.opam_root + "/config");
  // Replaces the configuration of the ready opam root, leaving the sandbox wrappers as the only
  // thing to change.
  test_support::write_file(config, sandboxed);
  if (windows) {
    // Unsandboxing makes sure git is on PATH first; it is not run.
    inst.recording_tool(native(inst.velq_home + "/git/git.exe"));
    // Puts the recording git first on PATH, so the result does not depend on a git installed on
    // the machine.
    inst.put_on_path("git");
  }
  auto dune = inst.shim("bin", "dune");
  auto run = inst.run({dune});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(test_support::read_file(config), windows ? unsandboxed : sandboxed);
  EXPECT_EQ(contains(run.err, "package cache is configured for sandboxing"), windows) << run.err;
  // No script ran: env started the tool only.
  EXPECT_EQ(inst.log("env"), Lines{"env [" + real_of(dune) + "]"});
}

// A configuration that exists but can't be read must stop the launcher with an error naming the
// file, before the tool starts.
TEST_F(LauncherDispatch, UnreadableOpamConfigIsFatal) {
  if (windows) GTEST_SKIP() << "the unreadable file is made the POSIX way";
  Installation inst;
  const std::string config = native(inst.opam_root + "/config");
  test_support::make_unreadable(config);
  auto dune = inst.shim("bin", "dune");
  auto run = inst.run({dune});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.err.starts_with("FATAL: ")) << run.err;
  EXPECT_TRUE(contains(run.err, config)) << run.err;
  EXPECT_TRUE(inst.log("tool").empty());
}

}  // namespace
}  // namespace launcher_test
