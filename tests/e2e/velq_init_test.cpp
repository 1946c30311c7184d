// `velq init` on a fixture installation, run as a user would. The program is
// the test build of velq whose embedded scripts are stand-ins that record how
// they were started (tests/fixtures/velq/scripts/record-and-end.sh). Without
// an MSYS2 directory the scripts run directly under /bin/sh.
#include <gtest/gtest.h>

#include "common/base/path.hpp"
#include "common/base/strings.hpp"
#include "common/platform/files.hpp"
#include "runtime/c_abi/c_abi.hpp"
#include "test_support.hpp"

namespace {

using Args = std::vector<std::string>;
namespace path = base::path;

bool on_windows() { return base::host_style == base::PathStyle::windows; }

// Both are base names, as Script_run::name() gives them; end_script also builds the name of a
// script's control file from them.
constexpr const char* switch_script = "create-opam-switch.sh";
constexpr const char* compiler_script = "install-ocaml-compiler.sh";

// One start of a stand-in script, as it recorded it.
struct Script_run {
  std::string script;  // the path it was started as
  std::string guard;   // VELQ_GUARD as it inherited it
  Args args;
  std::string name() const { return path::basename(script); }
};

class VelqInit : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so the tests of this
    // fixture need no check of their own.
    if (on_windows()) GTEST_SKIP() << "the stand-in scripts need a POSIX /bin/sh";
    env_ = test_support::isolated_env(home_);
    env_.set("OmbrixOCamlVarsVersion", "2");
    env_.set("OmbrixOCamlVersion", "2.1.1");
    env_.set("OmbrixOCamlHome", inst_);
    env_.set("OPAMROOT", opamroot_);
    // The scripts inherit these two through velq: they write to the log, which script_runs reads,
    // and find in the control directory how they are to end.
    env_.set("VELQ_TEST_LOG", log_);
    env_.set("VELQ_TEST_CONTROL", control_);
    ASSERT_TRUE(platform::files::make_dirs(project_));
    ASSERT_TRUE(platform::files::make_dirs(control_));
    ready_system();
  }

  // Everything the system initialisation looks for is there.
  void ready_system() {
    const std::string vs = dir_ / "vs";
    test_support::write_file(home_ + "/.local/share/velq/vsstudio.dir.txt", vs + "\n");
    test_support::write_file(vs + "/Common7/Tools/VsDevCmd.bat", "@echo off\n");
    // Without ocamlopt, velq starts the compiler script before anything else; tests remove it to
    // choose which script runs.
    for (const char* tool : {"opam", "ocamlc", "ocamlopt"})
      test_support::write_file(inst_ + "/bin/" + tool, "#!/bin/sh\n", 0755);
    test_support::write_ready_opam_root(opamroot_);
  }
  // Writes SCRIPT.end into the control directory, such as create-opam-switch.sh.end holding "5".
  // It has to be there before velq is started; a script without such a file ends with success.
  void end_script(std::string_view script, std::string_view how) {
    test_support::write_file(control_ + "/" + std::string(script) + ".end",
                             std::string(how) + "\n");
  }

  test_support::Program_run run(const Args& args, const std::string& cwd) {
    Args argv{VELQ_STUBBED_PROGRAM, "init"};
    argv.insert(argv.end(), args.begin(), args.end());
    test_support::Run_options options;
    options.env = env_;
    options.cwd = cwd;
    return test_support::run_program(argv, options);
  }
  test_support::Program_run run(const Args& args) { return run(args, project_); }

  // A "script" line opens a new run, and the "guard" and "arg" lines after it belong to that run,
  // so they rely on a script line before them. The lines "script /t/a.sh", "guard 42", "arg -p"
  // and "end" give one run with the guard "42" and the argument "-p". Other keys, such as "ended",
  // are passed over. Without a log file there were no runs.
  std::vector<Script_run> script_runs() {
    std::vector<Script_run> runs;
    if (!platform::files::exists(log_).value_or(false)) return runs;
    for (const auto& line : base::split(test_support::read_file(log_), "\n")) {
      std::string key, value;
      if (!base::split_once(line, " ", key, value)) {
        // Two lines without a space are expected: "end", and the empty piece that split leaves
        // after the last line end. Another one means the log is not what this parser reads.
        if (line == "end" || line.empty()) continue;
        ADD_FAILURE() << "unexpected log line " << line;
      } else if (key == "script") {
        runs.push_back({value, "", {}});
      } else if (key == "guard") {
        runs.back().guard = value;
      } else if (key == "arg") {
        runs.back().args.push_back(value);
      }
    }
    return runs;
  }
  std::vector<std::string> script_names() {
    std::vector<std::string> names;
    for (const auto& r : script_runs()) names.push_back(r.name());
    return names;
  }
  // What is left in the temporary directory the runs were given.
  std::vector<std::string> temp_entries() {
    auto names = platform::files::list_dir(home_ + "/tmp");
    EXPECT_TRUE(names) << names.error().message;
    return names ? *names : std::vector<std::string>{};
  }

  // Asked for at run time, so that the expected arguments fit the machine the test runs on.
  static std::string abi() {
    auto name = velq_c_probe::c_abi::v3::get_abi_name();
    return name ? *name : "unknown";
  }
  // The switch script's arguments up to the compiler choice.
  Args switch_args(const std::string& local_dir) const {
    // The local directory stays as given and is not made absolute. The installation gets a slash
    // at its end, the opam root does not. Callers append the compiler choice and then -y, in the
    // order the script receives them.
    return {"-p",        abi(), "-t",      local_dir, "-o",
            inst_ + "/", "-r",  opamroot_, "-m",      "conf-withvelq"};
  }

  // Members are initialised in the order of their declaration and the paths below are built from
  // dir_, so dir_ has to stay before them.
  test_support::TempDir dir_;
  const std::string home_ = dir_ / "home";
  const std::string inst_ = dir_ / "inst";
  const std::string opamroot_ = dir_ / "opamroot";
  const std::string project_ = dir_ / "project";
  const std::string control_ = dir_ / "control";
  const std::string log_ = dir_ / "log.txt";
  base::EnvMap env_;
};

TEST_F(VelqInit, RunsTheSwitchScriptOnAReadySystem) {
  struct Case {
    const char* name;
    Args args;
    std::string cwd;
    Args expected;
  };
  // The compiler choice is -v with the installation for the system compiler and -b Release for a
  // non-system one; --yes adds -y at the end. The sandboxing and float flags leave no trace in the
  // script's arguments.
  const Case cases[] = {
      {"default: current directory, system compiler",
       {},
       project_,
       [&] {
         auto a = switch_args(project_);
         a.insert(a.end(), {"-v", inst_ + "/"});
         return a;
       }()},
      {"yes, non-system compiler, relative --dir kept as written",
       {"-y", "--non-system-compiler", "-d", "project"},
       dir_.path(),
       [&] {
         // Started from the parent directory, "project" names the same directory as project_, yet
         // the script gets the word as it was typed.
         auto a = switch_args("project");
         a.insert(a.end(), {"-b", "Release", "-y"});
         return a;
       }()},
      {"flags of the system initialisation only",
       {"--disable-sandboxing", "--enable-imprecise-c99-float-ops", "--yes"},
       project_,
       [&] {
         auto a = switch_args(project_);
         a.insert(a.end(), {"-v", inst_ + "/", "-y"});
         return a;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    (void)platform::files::remove_file(log_);
    auto r = run(c.args, c.cwd);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    auto runs = script_runs();
    ASSERT_EQ(runs.size(), 1u) << r.err;
    EXPECT_EQ(runs[0].name(), switch_script);
    EXPECT_EQ(runs[0].args, c.expected);
    // Started from the run's own directory, which is gone afterwards.
    const std::string tmp = home_ + "/tmp/";
    EXPECT_TRUE(runs[0].script.starts_with(tmp + "velq-initsystem-de-")) << runs[0].script;
    EXPECT_TRUE(runs[0].script.ends_with("/scripts/vendor/pkgrt/src/unix/create-opam-switch.sh"))
        << runs[0].script;
    // The middle of the path differs from run to run, so its length is checked instead: with the
    // prefix and the ending matched above, an equal size means that exactly six characters, here
    // 123456, follow "velq-initsystem-de-".
    EXPECT_EQ(
        runs[0].script.size(),
        (tmp + "velq-initsystem-de-123456/scripts/vendor/pkgrt/src/unix/create-opam-switch.sh")
            .size());
    EXPECT_EQ(temp_entries(), std::vector<std::string>{});
  }
}

TEST_F(VelqInit, SystemOnlyRunsNoSwitchScript) {
  struct Case {
    const char* name;
    bool vsstudio_ready;
    std::vector<std::string> scripts;
  };
  // The second case deletes the Visual Studio record and nothing puts it back, so the ready system
  // has to come first.
  const Case cases[] = {
      {"ready system", true, {}},
      // Off Windows there is no Visual Studio to locate.
      {"Visual Studio not recorded", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    (void)platform::files::remove_file(log_);
    if (!c.vsstudio_ready) {
      ASSERT_TRUE(platform::files::remove_file(home_ + "/.local/share/velq/vsstudio.dir.txt"));
    }
    auto r = run({"--system"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(script_names(), c.scripts);
    // A check that fails counts as "exists", so it cannot pass for an absent switch.
    EXPECT_FALSE(platform::files::exists(project_ + "/_opam").value_or(true));
    EXPECT_EQ(temp_entries(), std::vector<std::string>{});
  }
}

TEST_F(VelqInit, ScriptFailuresAndSignals) {
  const std::string fatal = "velq: FATAL: <builtin>/";
  // The system script is the compiler's: the first one that runs off
  // Windows.
  const std::string creating =
      "velq: [WARNING] Detected that the system native code OCaml compiler is not present. "
      "Creating it now. ETA: 15 minutes.\n";
  struct Case {
    const char* name;
    const char* script;  // the one told how to end
    const char* how;
    int code;
    std::vector<std::string> scripts;  // that ran, in order
    std::string err;
  };
  // A script's own failure becomes 124 whatever its code was, while a signal gives 128 plus its
  // number: 130 for SIGINT (2), 143 for SIGTERM (15), 129 for SIGHUP (1). Signals add no message
  // of their own. A SIGTERM sent to velq counts even when the script then finishes normally: the
  // code is still 143 and the switch script does not follow.
  const Case cases[] = {
      {"switch script exits 5",
       switch_script,
       "5",
       124,
       {switch_script},
       fatal + "vendor/pkgrt/src/unix/create-opam-switch.sh exited with error code 5\n\n"},
      {"switch script interrupted", switch_script, "interrupt", 130, {switch_script}, ""},
      {"Ctrl+C during the switch script", switch_script, "interrupt-all", 130, {switch_script}, ""},
      {"system script exits 7",
       compiler_script,
       "7",
       124,
       {compiler_script},
       creating + fatal + "install-ocaml-compiler.sh exited with error code 7\n\n"},
      {"system initialisation interrupted",
       compiler_script,
       "interrupt",
       130,
       {compiler_script},
       creating},
      {"Ctrl+C during the system initialisation",
       compiler_script,
       "interrupt-all",
       130,
       {compiler_script},
       creating},
      // Requests to end velq itself are answered like the interrupt.
      {"SIGTERM to velq during the switch script",
       switch_script,
       "terminate-caller",
       143,
       {switch_script},
       ""},
      {"SIGTERM to velq, and the system script finishes regardless",
       compiler_script,
       "terminate-caller-and-finish",
       143,
       {compiler_script},
       creating},
      {"terminal hang-up during the switch script",
       switch_script,
       "hangup-all",
       129,
       {switch_script},
       ""},
      {"terminal hang-up during the system initialisation",
       compiler_script,
       "hangup-all",
       129,
       {compiler_script},
       creating},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    (void)platform::files::remove_file(log_);
    (void)platform::files::remove_tree(control_);
    // The control directory is emptied for each case, or the .end file of an earlier one could
    // still steer a script.
    ASSERT_TRUE(platform::files::make_dirs(control_));
    const std::string ocamlopt = inst_ + "/bin/ocamlopt";
    // The cases share one installation and switch between the two scripts, so ocamlopt is set for
    // each: absent, the compiler script runs; present, velq goes straight to the switch script.
    // Successive compiler cases remove it again, so removing a missing file has to succeed.
    if (std::string(c.script) == compiler_script)
      ASSERT_TRUE(platform::files::remove_file(ocamlopt));
    else
      test_support::write_file(ocamlopt, "#!/bin/sh\n", 0755);
    end_script(c.script, c.how);
    auto r = run({});
    // velq itself ends with the code: it does not die from the interrupt.
    ASSERT_TRUE(std::holds_alternative<platform::process::Exited>(r.outcome)) << r.err;
    EXPECT_EQ(r.exit_code, c.code) << r.err;
    EXPECT_EQ(r.err, c.err);
    // When the compiler script fails or is interrupted, init stops there and the switch script is
    // not started.
    EXPECT_EQ(script_names(), c.scripts);
    EXPECT_EQ(temp_entries(), std::vector<std::string>{});
  }
}

// The exit code does not show what became of the script, so its own "ended TERM" line is looked
// for in the log. The line ends around the text make it match a whole line.
TEST_F(VelqInit, TerminationEndsTheRunningScript) {
  end_script(switch_script, "terminate-caller");
  auto r = run({});
  ASSERT_TRUE(std::holds_alternative<platform::process::Exited>(r.outcome)) << r.err;
  EXPECT_EQ(r.exit_code, 143) << r.err;
  // The script got the request passed on, instead of being left running.
  EXPECT_NE(test_support::read_file(log_).find("\nended TERM\n"), std::string::npos)
      << test_support::read_file(log_);
  EXPECT_EQ(temp_entries(), std::vector<std::string>{});
}

TEST_F(VelqInit, NoCompilerAfterTheInitialisation) {
  // With the tools gone velq starts the compiler script, and with no .end file for it that script
  // reports success.
  for (const char* tool : {"ocamlc", "ocamlopt"})
    ASSERT_TRUE(platform::files::remove_file(inst_ + "/bin/" + tool));
  auto r = run({});
  EXPECT_EQ(r.exit_code, 124) << r.err;
  // The compiler script ran and succeeded but installed nothing.
  EXPECT_EQ(script_names(), std::vector<std::string>{compiler_script});
  // The script's success is not enough: velq looks for the compiler again and gives up before the
  // switch script, after the warning it had already printed.
  EXPECT_EQ(r.err,
            "velq: [WARNING] Detected that the system native code OCaml compiler is not present. "
            "Creating it now. ETA: 15 minutes.\n"
            "velq: FATAL: Expected OCaml 4.14.2 to have been installed in " +
                inst_ + "\n\n");
  EXPECT_EQ(temp_entries(), std::vector<std::string>{});
}

TEST_F(VelqInit, ErrorsBeforeAnyScript) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> vars;
    std::vector<std::string> unset;
    std::string err;
  };
  // Each case breaks one thing that init needs before it can start a script. The last one does not
  // unset XDG_CONFIG_HOME, although the message names it, so it relies on isolated_env leaving
  // that variable out.
  const Case cases[] = {
      {"no opam in the installation",
       {{"OmbrixOCamlHome", dir_ / "elsewhere"}},
       {},
       "velq: FATAL: opam: no such command in " + dir_ / "elsewhere/bin" + "\n\n"},
      {"unsupported variables format",
       {{"OmbrixOCamlVarsVersion", "3"}},
       {},
       "velq: FATAL: Only version of OmbrixOCamlVarsVersion currently supported is 2, not 3\n\n"},
      {"no opam root location",
       {},
       {"OPAMROOT", "HOME", "LOCALAPPDATA"},
       "velq: FATAL: Unable to locate Opam root because none of LOCALAPPDATA, XDG_CONFIG_HOME, "
       "HOME or OPAMROOT was set\n\n"},
  };
  const base::EnvMap saved = env_;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // run reads env_, so each case changes it in place and starts again from the saved copy;
    // otherwise the wrong OmbrixOCamlHome of the first case would reach the second.
    env_ = saved;
    for (const auto& [name, value] : c.vars) env_.set(name, value);
    for (const auto& name : c.unset) env_.unset(name);
    auto r = run({});
    EXPECT_EQ(r.exit_code, 124) << r.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(script_names(), std::vector<std::string>{});
    EXPECT_EQ(temp_entries(), std::vector<std::string>{});
  }
}

// Runs everywhere: the exception comes before any script would run.
TEST(VelqInitException, EscapedExceptionIs125) {
  test_support::TempDir home;
  auto env = test_support::isolated_env(home.path());
  // trees() in the test build throws when this variable is set, whatever its value. Code 125 keeps
  // such an exception apart from the 124 of errors that velq reports itself.
  env.set("VELQ_TEST_THROW", "1");
  test_support::Run_options options;
  options.env = env;
  options.cwd = home.path();
  auto r = test_support::run_program({VELQ_STUBBED_PROGRAM, "init"}, options);
  EXPECT_EQ(r.exit_code, 125) << r.err;
  EXPECT_TRUE(r.err.starts_with("velq: internal error, uncaught exception:")) << r.err;
  EXPECT_NE(r.err.find("stand-in trees asked to throw"), std::string::npos) << r.err;
  auto left = platform::files::list_dir(home / "tmp");
  ASSERT_TRUE(left) << left.error().message;
  EXPECT_EQ(*left, std::vector<std::string>{});
}

TEST_F(VelqInit, ScriptsSeeTheNestingGuard) {
  struct Case {
    const char* name;
    std::optional<std::string> guard;
  };
  const Case cases[] = {{"no holder", std::nullopt},
                        {"holder \"0\"", "0"},
                        {"another process holds it", "4242"},
                        {"empty value", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    (void)platform::files::remove_file(log_);
    if (c.guard)
      env_.set("VELQ_GUARD", *c.guard);
    else
      env_.unset("VELQ_GUARD");
    auto r = run({});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto runs = script_runs();
    ASSERT_EQ(runs.size(), 1u);
    // An unset guard and "0" both mean that nobody holds it, so velq puts in its own process id.
    // Another value is passed on unchanged: "4242" stays "4242", and an empty value also counts as
    // held and stays empty.
    if (c.guard && *c.guard != "0") {
      EXPECT_EQ(runs[0].guard, *c.guard);
    } else {
      // velq took the guard: its own process id.
      EXPECT_FALSE(runs[0].guard.empty());
      EXPECT_EQ(runs[0].guard.find_first_not_of("0123456789"), std::string::npos);
      EXPECT_NE(runs[0].guard, "0");
    }
  }
}

TEST_F(VelqInit, TraceVariablesChooseTheLogLevel) {
  struct Case {
    const char* name;
    std::optional<std::string> trace, level;
    bool error, info, debug;
  };
  // Tracing needs the exact text "ON"; "on" and "1" leave it off whatever the level. With it on,
  // info lines appear at each level tried here, and debug lines from level 2. The level may be
  // hexadecimal: 0x10 is 16, so debug is on. A level that cannot be parsed gives one error line
  // and then behaves like no level.
  const Case cases[] = {
      {"unset", std::nullopt, std::nullopt, false, false, false},
      {"level without trace", std::nullopt, "3", false, false, false},
      {"ON", "ON", std::nullopt, false, true, false},
      {"ON, level 1", "ON", "1", false, true, false},
      {"ON, level 2", "ON", "2", false, true, true},
      {"ON, level 0x10", "ON", "0x10", false, true, true},
      {"ON, unparsable level", "ON", "x", true, true, false},
      {"lower-case on", "on", "2", false, false, false},
      {"1", "1", "2", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto env = env_;
    if (c.trace) env_.set("VELQ_BUILD_TRACE", *c.trace);
    if (c.level) env_.set("VELQ_BUILD_TRACE_LEVEL", *c.level);
    auto r = run({});
    // Put back right after the run, so that the next case does not inherit this one's trace
    // variables.
    env_ = env;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    auto lines = base::split(r.err, "\n");
    int errors = 0;
    for (const auto& line : lines) errors += line.starts_with("velq: [ERROR] ");
    EXPECT_EQ(errors, c.error ? 1 : 0) << r.err;
    if (c.error) {
      EXPECT_TRUE(lines.front().starts_with("velq: [ERROR] ") &&
                  lines.front().find("\"x\"") != std::string::npos)
          << r.err;
    }
    // Comparing the search result with the flag checks both ways: the line must be there when
    // expected and absent when not.
    EXPECT_EQ(r.err.find("velq: [INFO] Running command: /bin/sh ") != std::string::npos, c.info)
        << r.err;
    EXPECT_EQ(r.err.find("velq: [DEBUG] Environment:\n") != std::string::npos, c.debug) << r.err;
    if (c.debug) {
      // The line ends on both sides pin a whole line, so a longer path that merely begins with
      // project_ would not match.
      EXPECT_NE(r.err.find("\nvelq: [DEBUG] Current directory: " + project_ + "\n"),
                std::string::npos)
          << r.err;
      EXPECT_NE(r.err.find("\nvelq: [DEBUG] VelQ home directory: " + inst_ + "\n"),
                std::string::npos)
          << r.err;
    }
  }
}

TEST_F(VelqInit, DebugEnvironmentHidesCredentials) {
  env_.set("VELQ_BUILD_TRACE", "ON");
  env_.set("VELQ_BUILD_TRACE_LEVEL", "2");
  // The name decides what is hidden, in upper or lower case, and the variable stays listed with
  // <redacted> as its value. PROJECT_NAME shows that ordinary variables keep theirs.
  env_.set("GITHUB_TOKEN", "ghp-very-private");
  env_.set("db_password", "hunter2");
  env_.set("PROJECT_NAME", "visible-value");
  auto r = run({});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The values are searched for in the whole of standard error, so they may not turn up in another
  // trace line either.
  EXPECT_EQ(r.err.find("ghp-very-private"), std::string::npos);
  EXPECT_EQ(r.err.find("hunter2"), std::string::npos);
  EXPECT_NE(r.err.find("\nGITHUB_TOKEN=<redacted>\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\ndb_password=<redacted>\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\nPROJECT_NAME=visible-value\n"), std::string::npos) << r.err;
}

}  // namespace
