/*
 * Checks variable expansion, dependency visibility, the life of the private directories and the
 * reporting of failures. Most tests share a fixture with a small registry and a directory of their
 * own, and build interpreters in Windows style with fixed source, prefix and archive paths, so the
 * expected text is the same on every host. Tests of what happens at exit run their work in a death
 * test's child and let the parent look at what is left. The last group needs the default temporary
 * directory and therefore uses a different fixture.
 */
#include "installer/runner/path_eval.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/base/strings.hpp"
#include "common/log/log.hpp"
#include "common/platform/files.hpp"
#include "common/platform/temp.hpp"
#include "installer/runner/error_handling.hpp"
#include "installer_test_support.hpp"

namespace pe = velq_install_runner::path_eval;
namespace pl = velq_install_runner::path_location;
namespace fp = velq_install_api::forward_progress;
namespace registry = velq_install_register::registry;
using ::testing::HasSubstr;
using velq_install_api::Abi_v2;
using velq_install_register::register_types::phase;

namespace {

velq_install_api::Component component(std::string name, std::vector<std::string> install = {},
                                      std::vector<std::string> uninstall = {}) {
  velq_install_api::Component c;
  c.component_name = std::move(name);
  c.install_depends_on = std::move(install);
  c.uninstall_depends_on = std::move(uninstall);
  return c;
}

// A few of the distribution's components with their dependencies.
registry::t distribution() {
  // Dependents are added before what they depend on, so an expected order that starts with
  // staging-ocamlrun cannot come from insertion order alone. offline-unixutils has install
  // dependencies but no uninstall ones, which lets tests tell the two phases apart.
  registry::t reg;
  registry::add_component(
      reg, component("ocamlcompiler-common", {"staging-ocamlrun"}, {"staging-ocamlrun"}));
  registry::add_component(
      reg, component("offline-unixutils", {"staging-ocamlrun", "staging-unixutils"}));
  registry::add_component(reg, component("staging-ocamlrun"));
  registry::add_component(reg, component("staging-unixutils"));
  return reg;
}

template <class T>
T proceeded(fp::t<T> progress) {
  // This expectation does not end the test by itself. On a Stop, the std::get that follows throws
  // std::bad_variant_access, so a test never goes on with a made-up value.
  EXPECT_TRUE(fp::is_proceed(progress));
  return std::get<fp::Proceed<T>>(std::move(progress)).value;
}

class PathEval : public ::testing::Test {
 protected:
  void SetUp() override {
    logs::set_program_name("runner");
    logs::set_level(logs::Level::warning);
  }

  pe::Global_context context(phase p) {
    pe::Global_context c = proceeded(pe::Global_context::create(reg, p));
    // Replaces the default temporary directory, so that the private directories land where the
    // test can list them.
    c.tmp_dir = dir.path();
    return c;
  }

  pe::Interpreter interpreter(phase p, const std::string& name) {
    // The context is a temporary that ends with this statement; that is enough, because the
    // interpreter copies what it needs from it. The registry it points to is the fixture's and
    // lives on.
    return proceeded(pe::Interpreter::create(context(p), p, name, Abi_v2::Windows_x86_64,
                                             pl::Staging_from_dir{"C:\\sg"}, "C:\\P", "C:\\A",
                                             base::PathStyle::windows));
  }

  registry::t reg = distribution();
  // Named after the test, so that a death test's child that runs the test
  // again (the only style on Windows) finds the same directory.
  installer_testing::Death_dir dir;
};

TEST_F(PathEval, GlobalContextListsAllComponentsInThePhasesOrder) {
  const auto install = proceeded(pe::Global_context::create(reg, phase::Install_phase));
  EXPECT_EQ(install.global_vars,
            (pe::Variables{{"components:all",
                            "staging-ocamlrun staging-unixutils ocamlcompiler-common "
                            "offline-unixutils"}}));
  EXPECT_TRUE(install.global_pathonly_vars.empty());
  EXPECT_EQ(install.tmp_dir, platform::temp::default_dir());
  EXPECT_EQ(install.registry, &reg);
  // Uninstalling turns the order round: ocamlcompiler-common depends on staging-ocamlrun in both
  // phases and comes after it on install but before it here.
  const auto uninstall = proceeded(pe::Global_context::create(reg, phase::Uninstall_phase));
  EXPECT_EQ(uninstall.global_vars[0].second,
            "ocamlcompiler-common staging-unixutils staging-ocamlrun offline-unixutils");
}

TEST_F(PathEval, VariableTable) {
  const pe::Interpreter common = interpreter(phase::Install_phase, "ocamlcompiler-common");
  struct Row {
    const char* text;
    std::string eval;
    std::string path_eval;
  };
  // The two expected columns differ only where the template adds "/", which plain evaluation keeps
  // and path evaluation turns into "\". The last two rows pass through unchanged: "%{name}" lacks
  // the closing "%", and "%{unknown}%" starts after the first line.
  const Row rows[] = {
      {"%{prefix}%/bin", "C:\\P/bin", "C:\\P\\bin"},
      {"%{archive}%/vc_redist.velq-target-abi.exe", "C:\\A/vc_redist.velq-target-abi.exe",
       "C:\\A\\vc_redist.velq-target-abi.exe"},
      {"%{_:share-generic}%", "C:\\sg\\ocamlcompiler-common\\generic",
       "C:\\sg\\ocamlcompiler-common\\generic"},
      {"%{_:share-abi}%/setup_userprofile.bc",
       "C:\\sg\\ocamlcompiler-common\\windows_x86_64/setup_userprofile.bc",
       "C:\\sg\\ocamlcompiler-common\\windows_x86_64\\setup_userprofile.bc"},
      {"%{ocamlcompiler-common:share-abi}%", "C:\\sg\\ocamlcompiler-common\\windows_x86_64",
       "C:\\sg\\ocamlcompiler-common\\windows_x86_64"},
      {"%{staging-ocamlrun:share-abi}%/bin/ocamlrun",
       "C:\\sg\\staging-ocamlrun\\windows_x86_64/bin/ocamlrun",
       "C:\\sg\\staging-ocamlrun\\windows_x86_64\\bin\\ocamlrun"},
      {"%{prefix}%%{prefix}%", "C:\\PC:\\P", "C:\\PC:\\P"},
      {"not a %{name} expression", "not a %{name} expression", "not a %{name} expression"},
      {"first line\n%{unknown}%", "first line\n%{unknown}%", "first line\n%{unknown}%"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(common.eval(row.text), row.eval);
    EXPECT_EQ(common.path_eval(row.text), row.path_eval);
  }
  // These are checked apart from the table because "name" and "components:all" exist for text
  // only, and the directory behind "tmp" has an unpredictable ending.
  EXPECT_EQ(common.eval("%{name}%"), "ocamlcompiler-common");
  EXPECT_TRUE(base::path::basename(common.eval("%{tmp}%")).starts_with("path_eval_"));
  EXPECT_EQ(common.eval("%{components:all}%"),
            "staging-ocamlrun staging-unixutils ocamlcompiler-common offline-unixutils");
}

// Returns the message of a std::runtime_error, or "no failure" when the call returns normally.
// Exceptions of other types pass through and fail the test.
std::string failure_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no failure";
}

TEST_F(PathEval, UnresolvedExpressionTable) {
  const pe::Interpreter common = interpreter(phase::Install_phase, "ocamlcompiler-common");
  // The list shows the order in which path variables are built: the component's own pairs, then
  // the dependency staging-ocamlrun, then the component again under its own name. Neither "name"
  // nor "components:all" is in it.
  const std::string path_names =
      "\n[tmp; prefix; archive; _:share-generic; _:share-abi;\n"
      " staging-ocamlrun:share-generic; staging-ocamlrun:share-abi;\n"
      " ocamlcompiler-common:share-generic; ocamlcompiler-common:share-abi]";
  struct Row {
    const char* text;
    bool path;
    std::string expression;
  };
  // The first two rows are known to text evaluation but not to path evaluation. In the third,
  // "%{second}%" is reported because it is the last on the first line; "%{third}%" starts on the
  // next line and is not considered. The last two show that a registered component stays hidden in
  // both lists when it is not a dependency.
  const Row rows[] = {
      {"%{name}%", true, "%{name}%"},
      {"%{components:all}%", true, "%{components:all}%"},
      {"%{first}% and %{second}%\n%{third}%", true, "%{second}%"},
      {"%{staging-unixutils:share-abi}%", true, "%{staging-unixutils:share-abi}%"},
      {"%{staging-unixutils:share-abi}%", false, "%{staging-unixutils:share-abi}%"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const std::string message = failure_of([&] {
      if (row.path)
        common.path_eval(row.text);
      else
        common.eval(row.text);
    });
    EXPECT_TRUE(
        message.starts_with("There was at least one unresolved expression: " + row.expression +
                            ". Only the following components are visible: "))
        << message;
    // The text list also holds the globals and "name", so the expected names fit path evaluation
    // only.
    if (row.path) {
      EXPECT_TRUE(message.ends_with(path_names)) << message;
    }
  }
  // A trailing newline changes nothing for an expression that was resolved, and the result still
  // counts as a path.
  EXPECT_EQ(failure_of([&] { common.path_eval("%{prefix}%\n"); }), "no failure");
}

TEST_F(PathEval, DependencyVisibilityFollowsThePhase) {
  struct Row {
    phase p;
    const char* component;
    bool sees_ocamlrun;
  };
  // offline-unixutils sees staging-ocamlrun only on install, where it declares the dependency.
  // staging-ocamlrun needs no dependency to see itself, and staging-unixutils has no link to it at
  // all.
  const Row rows[] = {
      {phase::Install_phase, "offline-unixutils", true},
      {phase::Uninstall_phase, "offline-unixutils", false},
      {phase::Install_phase, "ocamlcompiler-common", true},
      {phase::Uninstall_phase, "ocamlcompiler-common", true},
      {phase::Install_phase, "staging-ocamlrun", true},
      {phase::Install_phase, "staging-unixutils", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.component) +
                 (row.p == phase::Install_phase ? " install" : " uninstall"));
    const pe::Interpreter i = interpreter(row.p, row.component);
    const std::string message =
        failure_of([&] { i.path_eval("%{staging-ocamlrun:share-abi}%/bin/ocamlrun"); });
    // Comparing both sides as booleans checks hidden components as strictly as visible ones.
    EXPECT_EQ(message == "no failure", row.sees_ocamlrun) << message;
  }
}

TEST_F(PathEval, InvalidPathFails) {
  const pe::Interpreter i = interpreter(phase::Install_phase, "staging-ocamlrun");
  // Nothing is unresolved in an empty text, so the failure comes from the path parsing, which
  // quotes the expanded text.
  EXPECT_EQ(failure_of([&] { i.path_eval(""); }), "\"\": invalid path");
}

TEST_F(PathEval, EachInterpreterHasItsOwnPrivateDirectory) {
  // The same component and phase are used twice on purpose: the directory must differ per
  // interpreter and not per component.
  const pe::Interpreter a = interpreter(phase::Install_phase, "staging-ocamlrun");
  const pe::Interpreter b = interpreter(phase::Install_phase, "staging-ocamlrun");
  const std::string ta = a.eval("%{tmp}%");
  const std::string tb = b.eval("%{tmp}%");
  EXPECT_NE(ta, tb);
  for (const std::string& t : {ta, tb}) {
    EXPECT_TRUE(base::path::basename(t).starts_with("path_eval_")) << t;
    EXPECT_EQ(base::path::parent(t), base::path::to_dir_path(dir.path()));
    EXPECT_TRUE(*platform::files::is_directory(t));
    // The mode is compared on posix hosts only, and the mask leaves just the permission bits.
    if (installer_testing::posix_host()) {
      EXPECT_EQ(*platform::files::permissions(t) & 0777, 0700u);
    }
  }
}

TEST_F(PathEval, ThePrivateDirectoriesAreGoneAfterExit) {
  const pe::Global_context c = context(phase::Install_phase);
  // Covers both ways out: a plain exit with 0, and the exit with 20 that a transient failure leads
  // to. The directories must be gone after either.
  for (int code : {0, 20}) {
    SCOPED_TRACE(code);
    // The child drops both interpreters at once and still expects two directories, so removal
    // belongs to the program's exit and not to the interpreter's lifetime. Exit code 3 separates
    // "never created" from "not removed"; without that check, an empty directory in the parent
    // would prove nothing.
    EXPECT_EXIT(
        {
          for (int i = 0; i < 2; ++i)
            (void)pe::Interpreter::create(c, phase::Install_phase, "staging-ocamlrun",
                                          Abi_v2::Windows_x86_64, pl::Staging_from_dir{"sg"}, "p",
                                          "a");
          if (installer_testing::names_starting_with(dir.path(), "path_eval_").size() != 2)
            startup::exit(3);
          if (code == 0) startup::exit(0);
          velq_install_runner::error_handling::continue_or_exit(
              fp::t<int>{fp::Stop{fp::Exit_code::Exit_transient_failure}});
        },
        ::testing::ExitedWithCode(code), "");
    EXPECT_EQ(installer_testing::names_starting_with(dir.path(), "path_eval_"),
              std::vector<std::string>{});
  }
}

TEST_F(PathEval, StopsAreReportedThroughTheirLoggers) {
  registry::t cyclic;
  // The two components depend on each other, so no install order exists and creating the context
  // must stop before it has any names.
  registry::add_component(cyclic, component("a", {"b"}));
  registry::add_component(cyclic, component("b", {"a"}));
  ::testing::internal::CaptureStderr();
  const auto stopped = pe::Global_context::create(cyclic, phase::Install_phase);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "runner: [ERROR] FATAL [2b217eea]. There is a circular dependency chain: a-> b\n\n");
  ASSERT_TRUE(std::holds_alternative<fp::Stop>(stopped));
  EXPECT_EQ(fp::exit_code::to_int_exitcode(std::get<fp::Stop>(stopped).code), 21);

  pe::Global_context c = context(phase::Install_phase);
  // The parent directory is never created, so making a private directory below it fails. This
  // gives 20, while the dependency cycle gives 21.
  c.tmp_dir = dir / "missing";
  ::testing::internal::CaptureStderr();
  const auto no_tmp =
      pe::Interpreter::create(c, phase::Install_phase, "staging-ocamlrun", Abi_v2::Windows_x86_64,
                              pl::Staging_from_dir{"sg"}, "p", "a");
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr("runner: [ERROR] FATAL [3f537898]."));
  ASSERT_TRUE(std::holds_alternative<fp::Stop>(no_tmp));
  EXPECT_EQ(fp::exit_code::to_int_exitcode(std::get<fp::Stop>(no_tmp).code), 20);
}

TEST_F(PathEval, PathevalFatalLogFollowsEveryMessageWithOneEmptyLine) {
  // An empty message still keeps the space after the id, and a newline inside a message is kept
  // without adding further empty lines.
  for (const auto& [message, expected] : std::vector<std::pair<std::string, std::string>>{
           {"", "runner: [ERROR] FATAL [00c0ffee]. \n\n"},
           {"a\nb", "runner: [ERROR] FATAL [00c0ffee]. a\nb\n\n"}}) {
    ::testing::internal::CaptureStderr();
    pe::patheval_fatal_log("00c0ffee", message);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), expected);
  }
}

// The default temporary directory is read when the program starts, so these
// run in a child started with TMPDIR pointing into the test's directory.
using PathEvalDefaultTmp = installer_testing::Default_tmp_test;

TEST_F(PathEvalDefaultTmp, MinimalAndMockInterpretersUseItAndLeaveNothing) {
  const std::string tmp_dir = this->tmp_dir();
  // Run in the death test's child: exits 0 when every check holds.
  auto check_and_exit = [&] {
    const auto minimal = proceeded(pe::Interpreter::create_minimal(
        "staging-ocamlrun", Abi_v2::Windows_x86, pl::Staging_from_dir{"/s"}, "/p", "/a"));
    const auto mock = proceeded(pe::Private::mock_interpreter());
    // Each check is a name with its result, worked out before anything is printed. The mock's
    // paths go through the native separator conversion because path evaluation uses the host's
    // style.
    const std::pair<const char*, bool> checks[] = {
        {"tmp", base::path::parent(minimal.eval("%{tmp}%")) == base::path::to_dir_path(tmp_dir)},
        {"name", minimal.eval("%{name}%") == "staging-ocamlrun"},
        {"components:all fails",
         failure_of([&] { minimal.eval("%{components:all}%"); }) != "no failure"},
        {"mock components:all", mock.eval("%{components:all}%") == "ocamlrun component_under_test"},
        {"mock share-abi",
         mock.path_eval("%{ocamlrun:share-abi}%") ==
             base::path::to_native_separators("/test/staging-files/ocamlrun/windows_x86")},
        {"mock share-generic",
         mock.path_eval("%{_:share-generic}%") ==
             base::path::to_native_separators("/test/staging-files/component_under_test/generic")},
        {"two directories",
         installer_testing::names_starting_with(tmp_dir, "path_eval_").size() == 2},
    };
    // The loop does not stop at the first failed check, so one run of the child prints the name of
    // each one that failed.
    bool ok = true;
    for (const auto& [what, passed] : checks) {
      if (!passed) std::fprintf(stderr, "failed: %s\n", what);
      ok = ok && passed;
    }
    startup::exit(ok ? 0 : 3);
  };
  EXPECT_EXIT(check_and_exit(), ::testing::ExitedWithCode(0), "");
  // Runs in the parent after the child has ended, so the two directories counted in the child must
  // have been removed by its exit.
  EXPECT_EQ(installer_testing::names_starting_with(tmp_dir, "path_eval_"),
            std::vector<std::string>{});
}

}  // namespace
