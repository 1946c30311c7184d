// with-velq's main sequence, run as a user would: exit codes, fatal errors,
// nesting, logging and the environment the child receives.
#include <gtest/gtest.h>

#include "common/base/path.hpp"
#include "common/base/path_list.hpp"
#include "common/base/strings.hpp"
#include "common/platform/files.hpp"
#include "launcher_fixture.hpp"

namespace launcher_test {
namespace {

using Vars = std::map<std::string, std::string>;

// A string, not a character, so that it can close an expected PATH prefix: the last directory must
// then match as a whole entry, not as the start of a longer name.
const std::string sep(1, base::path_list_sep());

using LauncherMain = Program_test;

TEST_F(LauncherMain, EndsWithTheChildsExitCode) {
  struct Case {
    const char* tool_end;
    int code;
    // Signals exist only on POSIX, exit codes beyond a byte only on Windows.
    bool on_posix, on_windows;
  };
  // A tool that a signal ends is reported as 128 plus the signal's number: 128 + 9 (SIGKILL) = 137
  // and 128 + 2 (SIGINT) = 130. The code 300 does not fit a POSIX exit status, which keeps the low
  // byte only: 300 - 256 = 44.
  const Case cases[] = {
      {"0", 0, true, true},
      {"3", 3, true, true},
      {"300", 300, false, true},
      {"kill", 137, true, false},
      {"interrupt", 130, true, false},
  };
  for (const auto& c : cases) {
    if (!(windows ? c.on_windows : c.on_posix)) continue;
    SCOPED_TRACE(c.tool_end);
    Installation inst;
    auto dune = inst.shim("bin", "dune");
    auto run = inst.run({dune, "build", "@all"}, {{"LAUNCHER_TEST_TOOL_END", c.tool_end}});
    // The launcher itself always exits, the interrupt notwithstanding.
    ASSERT_TRUE(std::holds_alternative<platform::process::Exited>(run.outcome));
    EXPECT_EQ(run.exit_code, c.code) << run.err;
    // A tool that fails is no failure of the launcher, which must not print a message about it.
    EXPECT_EQ(run.err, "");
    // One line in all: the tool ran once, as the shim's "-real" sibling, with its arguments
    // unchanged and in order.
    EXPECT_EQ(inst.log("tool"), std::vector<std::string>{real_of(dune) + " [build] [@all]"});
  }
}

TEST_F(LauncherMain, RequestsToEndTheLauncherEndTheTool) {
  if (windows) GTEST_SKIP() << "no signal asks a Windows console program to end";
  struct Case {
    const char* variable;  // who sends the request: the tool, or the detection script
    const char* end;
    int code;
    // What the tool records when the request reaches it; nothing when the
    // tool must not start at all.
    const char* ended;
  };
  // Again 128 plus the signal's number: 128 + 15 (SIGTERM) = 143 and 128 + 1 (SIGHUP) = 129. The
  // code is the same whether or not a tool was running.
  const Case cases[] = {
      {"LAUNCHER_TEST_TOOL_END", "terminate-caller", 143, "ended TERM"},
      {"LAUNCHER_TEST_TOOL_END", "hangup-caller", 129, "ended HUP"},
      // A request that comes while the launcher prepares: no tool is started.
      {"LAUNCHER_TEST_DASH_END", "terminate-caller", 143, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.end);
    Installation inst;
    auto dune = inst.shim("bin", "dune");
    auto run = inst.run({dune, "build"}, {{c.variable, c.end}});
    // The launcher passed the request on and ended as the tool did, from
    // the signal, instead of dying and leaving the tool running.
    ASSERT_TRUE(std::holds_alternative<platform::process::Exited>(run.outcome)) << run.err;
    EXPECT_EQ(run.exit_code, c.code) << run.err;
    EXPECT_EQ(run.err, "");
    if (c.ended) {
      // The second line is written by the tool when the signal reaches it. The exit code alone
      // would not show that the request was passed on.
      EXPECT_EQ(inst.log("tool"), (std::vector<std::string>{real_of(dune) + " [build]", c.ended}));
    } else {
      // Nothing was started for the tool, not even MSYS2's env in front of it.
      EXPECT_EQ(inst.log("env"), std::vector<std::string>{});
      EXPECT_EQ(inst.log("tool"), std::vector<std::string>{});
    }
  }
}

TEST_F(LauncherMain, FatalErrorsEndWithExitCodeOne) {
  struct Case {
    const char* name;
    Options options;
    // A null pointer keeps the variables file that the installation was made with.
    const char* vars;  // replaces the variables file when set
    bool real;         // the shim has its "-real" sibling
    std::vector<std::string> argv_after_shim;
    std::string message;  // part of the FATAL line
  };
  // The first text opens three parentheses and closes two, so its outer list never ends. The last
  // case leaves the file alone and takes away both MSYS2 and the sibling, so the message has to
  // name the missing program.
  const Case cases[] = {
      {"a variables file that does not parse",
       Options(),
       "((OmbrixOCamlVersion (2.1.1))",
       true,
       {},
       "velqvars-v2.sexp"},
      {"an ambiguous version",
       Options(),
       "((OmbrixOCamlVersion (2.1.1 2.1.2)))",
       true,
       {},
       "More than one OmbrixOCamlVersion in velqvars-v2.sexp"},
      {"an unknown install mode",
       Options().with_mode("Native"),
       nullptr,
       true,
       {},
       "Only native and byte are allowed as the OmbrixOCamlMode in velqvars-v2.sexp, not Native"},
      {"a missing -real sibling without MSYS2",
       Options().no_msys2(),
       nullptr,
       false,
       {},
       "dune-real"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Installation inst(c.options);
    // This has to come after the installation is made and before the run, as the launcher reads
    // the file when it starts.
    if (c.vars) inst.write_vars(c.vars);
    auto dune = inst.shim("bin", "dune", c.real);
    std::vector<std::string> argv{dune};
    argv.insert(argv.end(), c.argv_after_shim.begin(), c.argv_after_shim.end());
    auto run = inst.run(argv);
    EXPECT_EQ(run.exit_code, 1);
    // The line must be the first output on stderr, with no log line ahead of it.
    EXPECT_TRUE(run.err.starts_with("FATAL: ")) << run.err;
    EXPECT_TRUE(contains(run.err, c.message)) << run.err;
    EXPECT_TRUE(run.err.ends_with("\n"));
    EXPECT_TRUE(inst.log("tool").empty());
  }
}

// Under its own name the launcher has no sibling to run and takes its command from the arguments.
// There are none here, and without MSYS2 nothing is put in front of them, so no program is left to
// start.
TEST_F(LauncherMain, OwnNameWithoutCommandOrMsys2IsAnEmptyCommand) {
  Installation inst(Options().no_msys2());
  auto launcher = inst.shim("bin", "with-velq", false);
  auto run = inst.run({launcher});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.err.starts_with("FATAL: ")) << run.err;
  EXPECT_TRUE(contains(run.err, "empty")) << run.err;
}

TEST_F(LauncherMain, BareNamesAreLookedUpOnPath) {
  for (bool on_path : {true, false}) {
    // Windows starts a program under a bare name only when PATH holds it.
    if (windows && !on_path) continue;
    SCOPED_TRACE(on_path ? "on PATH" : "not on PATH");
    Installation inst;
    // The machine may have an ocamlfind of its own (Debian's in /usr/bin).
    inst.use_own_path();
    // On POSIX, bash gets the shim's full path as $0 and starts it with the bare name as argv[0].
    // The program therefore runs even when PATH does not hold it, and the launcher has only the
    // name to find its own place by.
    auto shim = inst.shim("bin", "ocamlfind");
    if (on_path) inst.put_on_path("bin");
    // Started as "ocamlfind", the way a shell starts a command it found.
    auto run = windows ? inst.run({"ocamlfind", "list"})
                       : inst.run({"/bin/bash", "-c", "exec -a ocamlfind \"$0\" list", shim});
    if (on_path) {
      EXPECT_EQ(run.exit_code, 0) << run.err;
      // The tool's full path shows that the bare name was resolved to the shim's directory before
      // the sibling was looked for.
      EXPECT_EQ(inst.log("tool"), std::vector<std::string>{real_of(shim) + " [list]"});
    } else {
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_EQ(run.err, "FATAL: ocamlfind: no such command in PATH\n");
      EXPECT_TRUE(inst.log("tool").empty());
    }
  }
}

TEST_F(LauncherMain, NestedLauncherLeavesThePreparedEnvironmentAlone) {
  struct Case {
    const char* name;
    std::optional<std::string> guard;
    bool nested;
  };
  // Only a missing guard or the value 0 lets the launcher prepare the environment. Any other value
  // tested, even an empty one, marks it as nested.
  const Case cases[] = {
      {"no guard", std::nullopt, false},
      {"guard 0", "0", false},
      {"guard held by another process", "1", true},
      {"empty guard", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Installation inst;
    auto dune = inst.shim("bin", "dune");
    Vars extra{
        {"VELQ_BUILD_TRACE", "ON"}, {"VELQ_BUILD_TRACE_LEVEL", "1"}, {"TEMP", inst.dir / "t"}};
    // The optional keeps an unset guard apart from one set to an empty string, which have opposite
    // outcomes.
    if (c.guard) extra["VELQ_GUARD"] = *c.guard;
    const std::string path_before = inst.env.get("PATH").value_or("");
    auto run = inst.run({dune}, extra);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    auto child = inst.recorded_env("tool");

    // This holds for both kinds of run, unlike the checks in the branches below.
    EXPECT_EQ(child["MSYSTEM"], "CLANG64");
    EXPECT_EQ(contains(run.err, "[INFO] Running command: "), !c.nested) << run.err;
    if (c.nested) {
      EXPECT_EQ(child["VELQ_GUARD"], *c.guard);
      EXPECT_EQ(child.count("VELQ_TARGET_ABI"), 0u);
      EXPECT_EQ(child["PATH"], path_before);
      EXPECT_EQ(child["TEMP"], inst.dir / "t");
      // TEMP and TMP still name different directories here; a launcher that prepares the
      // environment sets both to one.
      EXPECT_EQ(child["TMP"], inst.tmp);
      EXPECT_EQ(child["VELQ_BUILD_TRACE"], "ON");
      EXPECT_EQ(child["VELQ_BUILD_TRACE_LEVEL"], "1");
      EXPECT_TRUE(inst.log("dash").empty());
    } else {
      // The new guard is neither 0 nor empty, so by the cases above a launcher that this tool
      // starts finds itself nested.
      EXPECT_NE(child["VELQ_GUARD"], "0");
      EXPECT_FALSE(child["VELQ_GUARD"].empty());
      EXPECT_EQ(child["VELQ_TARGET_ABI"], "windows_x86_64");
      EXPECT_TRUE(child["PATH"].starts_with(native(inst.msys2 + "/clang64/bin") + sep +
                                            native(inst.msys2 + "/usr/bin") + sep))
          << child["PATH"];
      // The launcher makes the directory that TEMP names; then both TEMP and TMP get its short
      // form, though TMP named another directory before.
      EXPECT_EQ(platform::files::is_directory(inst.dir / "t"), true);
      EXPECT_EQ(child["TEMP"], short_form(inst.dir / "t"));
      EXPECT_EQ(child["TMP"], short_form(inst.dir / "t"));
      // The trace settings serve this launcher only and are not handed down to the tool.
      EXPECT_EQ(child.count("VELQ_BUILD_TRACE"), 0u);
      EXPECT_EQ(child.count("VELQ_BUILD_TRACE_LEVEL"), 0u);
      EXPECT_EQ(inst.log("dash").size(), 1u);
    }
  }
}

TEST_F(LauncherMain, TraceVariablesChooseTheLogLevel) {
  struct Case {
    const char* name;
    Vars vars;
    bool error_line, info, debug;
  };
  // The switch is the exact word ON. Alone it gives the info lines, and level 2 adds the debug
  // lines. A level that is no number costs an error line but not the run, and logging stays at
  // info.
  const Case cases[] = {
      {"unset", {}, false, false, false},
      {"on in lower case",
       {{"VELQ_BUILD_TRACE", "on"}, {"VELQ_BUILD_TRACE_LEVEL", "2"}},
       false,
       false,
       false},
      {"ON", {{"VELQ_BUILD_TRACE", "ON"}}, false, true, false},
      {"ON and level 2",
       {{"VELQ_BUILD_TRACE", "ON"}, {"VELQ_BUILD_TRACE_LEVEL", "2"}},
       false,
       true,
       true},
      {"ON and a level of letters",
       {{"VELQ_BUILD_TRACE", "ON"}, {"VELQ_BUILD_TRACE_LEVEL", "high"}},
       true,
       true,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Installation inst;
    auto dune = inst.shim("bin", "dune");
    auto run = inst.run({dune}, c.vars);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // Log lines name the program as it was started.
    const std::string name = base::path::basename(dune);
    EXPECT_EQ(contains(run.err, name + ": [ERROR] environment variable VELQ_BUILD_TRACE_LEVEL"),
              c.error_line)
        << run.err;
    EXPECT_EQ(contains(run.err, name + ": [INFO] Running command: "), c.info) << run.err;
    EXPECT_EQ(contains(run.err, name + ": [DEBUG] "), c.debug) << run.err;
    // The detection script traces its commands at debug level only.
    ASSERT_EQ(inst.log("dash").size(), 1u);
    EXPECT_EQ(inst.log("dash")[0].starts_with("dash [-x] "), c.debug);
  }
}

TEST_F(LauncherMain, BytecodeModeSkipsMsys2AndTheCompiler) {
  Installation inst(Options().with_mode("byte"));
  auto dune = inst.shim("bin", "dune");
  auto run = inst.run({dune}, {{"VELQ_3P_PROGRAM_PATH", native("/opt/p")}});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  auto child = inst.recorded_env("tool");
  EXPECT_EQ(child.count("MSYSTEM"), 0u);
  EXPECT_TRUE(inst.log("dash").empty());
  // The temporary directory is still set in its short form: bytecode mode leaves out MSYS2 and the
  // compiler, not the rest of the preparation.
  EXPECT_EQ(child["TEMP"], short_form(inst.tmp));
  EXPECT_TRUE(child["PATH"].starts_with(native("/opt/p") + sep)) << child["PATH"];
  // dune is a bytecode tool in bytecode mode: its "-real" sibling runs
  // behind env, without any system initialisation.
  EXPECT_EQ(inst.log("env"), std::vector<std::string>{"env [" + real_of(dune) + "]"});
}

TEST_F(LauncherMain, ExtraDirectoriesComeFirstInListedOrder) {
  Installation inst;
  auto dune = inst.shim("bin", "dune");
  // Both lists are ";"-separated everywhere; the affected variables use
  // PATH's separator, or their own fixed one (INCLUDE, LIB, COMPILER_PATH).
  auto run = inst.run({dune}, {{"VELQ_3P_PREFIX_PATH", native(";/opt/a;;/opt/b;NUL;rel")},
                               {"VELQ_3P_PROGRAM_PATH", native("/opt/p;/opt/q")},
                               {"PKG_CONFIG_PATH", path_list({native("/opt/a/lib/pkgconfig/x"),
                                                              native("/usr/lib/pkgconfig")})}});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  auto child = inst.recorded_env("tool");
  // From ";/opt/a;;/opt/b;NUL;rel" the empty entries and NUL are dropped, which leaves /opt/a,
  // /opt/b and rel, each with /bin added. The program directories go in as they are, ahead of
  // these, and MSYS2's own come after both.
  EXPECT_TRUE(child["PATH"].starts_with(
      path_list({native("/opt/p"), native("/opt/q"), native("/opt/a/bin"), native("/opt/b/bin"),
                 native("rel/bin"), native(inst.msys2 + "/clang64/bin")}) +
      sep))
      << child["PATH"];
  EXPECT_EQ(child["INCLUDE"], native("/opt/a/include;/opt/b/include;rel/include"));
  EXPECT_EQ(child["LIB"], native("/opt/a/lib;/opt/b/lib;rel/lib"));
  EXPECT_EQ(child["CPATH"],
            path_list({native("/opt/a/include"), native("/opt/b/include"), native("rel/include")}));
  EXPECT_EQ(child["COMPILER_PATH"], native("/opt/a/include:/opt/b/include:rel/include"));
  // The inherited /opt/a/lib/pkgconfig/x, which lies below an added directory, is gone, while the
  // unrelated /usr/lib/pkgconfig stays behind the added ones.
  EXPECT_EQ(child["PKG_CONFIG_PATH"],
            path_list({native("/opt/a/lib/pkgconfig"), native("/opt/b/lib/pkgconfig"),
                       native("rel/lib/pkgconfig"), native("/usr/lib/pkgconfig")}));
}

TEST_F(LauncherMain, InheritedVisualStudioSetUpIsRemoved) {
  Installation inst;
  auto dune = inst.shim("bin", "dune");
  // Set on the installation's environment because the new value is built from the PATH already
  // there; the two Visual Studio directories come first, where they would win every lookup.
  inst.env.set("PATH",
               path_list({native("/opt/vs/Common7/IDE"), native("/opt/vs/VC/Tools/MSVC/14/bin"),
                          inst.env.get("PATH").value_or("")}));
  auto run = inst.run({dune}, {{"VSINSTALLDIR", native("/opt/vs/")},
                               {"INCLUDE", native("/opt/vs/include")},
                               {"VSCMD_ARG_TGT_ARCH", "x64"},
                               {"CMAKE_GENERATOR_RECOMMENDED", "Ninja"}});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The detection script's environment is checked as well as the tool's: the old set-up has to be
  // gone before the compiler is looked for, not just before the tool starts.
  auto detection = inst.recorded_env("dash");
  auto child = inst.recorded_env("tool");
  // INCLUDE is missing altogether because no prefix directories are given here; with them the
  // launcher would set it anew.
  for (const char* name :
       {"VSINSTALLDIR", "INCLUDE", "VSCMD_ARG_TGT_ARCH", "CMAKE_GENERATOR_RECOMMENDED"}) {
    EXPECT_EQ(detection.count(name), 0u) << name;
    EXPECT_EQ(child.count(name), 0u) << name;
  }
  EXPECT_FALSE(contains(detection["PATH"], native("/opt/vs"))) << detection["PATH"];
  EXPECT_FALSE(contains(child["PATH"], native("/opt/vs"))) << child["PATH"];
}

}  // namespace
}  // namespace launcher_test
