// The administrator runner's all-components commands evaluated in this
// process, with component commands whose context term records what it was
// given in place of the runner library's (which would look for an
// installer archive).
#include "installer/runner-programs/velq_install_runner_admin.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "common/base/path.hpp"
#include "installer/components/distribution_components.hpp"
#include "installer/runner/cmdliner_runner.hpp"
#include "test_support.hpp"

namespace {

namespace admin = velq_install_runner_admin;
namespace cmdliner_runner = velq_install_runner::cmdliner_runner;
namespace context = velq_install_api::context;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Names = std::vector<std::string>;

// Registration changes the process-wide registry, so the static initializer runs it once, however
// many tests ask for the registry.
const runner_common::registry::t& distribution() {
  static const bool registered = [] {
    velq_components::register_distribution_components();
    return true;
  }();
  (void)registered;
  return runner_common::registry::get();
}

// What one component command's context term was given.
struct Component_run {
  // The values are stored as the inner command parsed them, so the tests see what survived the
  // trip through the rebuilt command line.
  std::string component;
  std::string prefix;
  std::optional<std::string> staging_files;
  std::optional<std::string> opam_context;
  velq_install_api::log_config::t log;
};

// Stands in for the context terms and notes, in order, which component commands were evaluated.
// The terms hold a pointer to the recorder, so it must outlive the commands made with them and
// must not be moved in the meantime.
struct Recorder {
  std::vector<Component_run> runs;
  // This component's term fails as a command's action would.
  std::string failing;

  runner_common::Ctx_term_maker maker() {
    return [this](runner_common::phase, runner_common::Abi_v2, std::string_view name,
                  const runner_common::registry::t&) {
      // The term declares the same options as the real context term. If one were left out, the
      // command line built by per_component_argv would fail to parse. The name is copied because
      // the view may not last until the term is evaluated.
      return cli::ret(cli::app(
          [this, name = std::string(name)](velq_install_api::log_config::t log, std::string prefix,
                                           std::optional<std::string> staging,
                                           std::optional<std::string> opam) {
            // Recording comes before the failure check, so a component that fails still appears in
            // the list.
            runs.push_back({name, prefix, staging, opam, log});
            if (name == failing) return cli::Ret<context::t>::error("the action failed");
            // The context is empty, with no evaluation functions set. That is enough here because
            // the administrator commands of these components have no action that would use it.
            return cli::Ret<context::t>::ok(context::t{});
          },
          cmdliner_runner::setup_log_t(), cmdliner_runner::prefix_dir_t(),
          cmdliner_runner::staging_files_opt_t(), cmdliner_runner::opam_context_opt_t()));
    };
  }
  Names components() const {
    Names out;
    for (const auto& r : runs) out.push_back(r.component);
    return out;
  }
};

struct Evaluated {
  int exit_code;
  std::string err;
};

// Runs a command as the runner would, but collects the error text in a string. Exceptions are let
// through so that they show up in the test and not as a mere exit code.
Evaluated evaluate(const admin::Command& cmd, const Names& argv) {
  std::ostringstream err;
  cli::Eval_options options;
  options.err = &err;
  options.catch_exceptions = false;
  const int code = cli::eval(cmd, argv, options);
  return {code, err.str()};
}

// Each test gets a new fixture, and so an empty recorder and its own temporary directory.
class All_components : public ::testing::Test {
 protected:
  admin::Command install_all() {
    return admin::install_all_cmd(distribution(), runner_common::Abi_v2::Windows_x86_64, "2.1.1",
                                  recorder.maker());
  }
  admin::Command uninstall_all() {
    return admin::uninstall_all_cmd(distribution(), runner_common::Abi_v2::Windows_x86_64, "2.1.1",
                                    recorder.maker());
  }
  Names location() const { return {"--prefix", prefix, "--staging-files", staging.path()}; }

  // Has to be declared before `prefix`, whose initializer reads its path; members are initialized
  // in the order of declaration.
  test_support::TempDir staging;
  std::string prefix = base::path::join(staging.path(), "inst");
  Recorder recorder;
};

Names concat(Names a, const Names& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One component is named and ten run: the registry adds the nine it needs, directly or through
// others, and puts them ahead of it. The two remaining components of the twelve stay out.
TEST_F(All_components, TheCompilerRunsTheTenCommandsItNeedsInOrder) {
  const auto ran = evaluate(
      install_all(),
      concat({"install-adminall", "--component", "ocamlcompiler-network", "-q"}, location()));
  EXPECT_EQ(ran.exit_code, 0) << ran.err;
  EXPECT_THAT(
      recorder.components(),
      ElementsAre("staging-velqconfdir", "staging-ocamlrun", "staging-opam32", "staging-opam64",
                  "staging-unixutils", "staging-withvelq", "ocamlcompiler-common",
                  "offline-unixutils", "offline-opamshim", "ocamlcompiler-network"));
  for (const Component_run& run : recorder.runs) {
    EXPECT_EQ(run.prefix, prefix);
    // The directory given to the outer command arrives as an option of the inner one, and the
    // other source stays unset.
    EXPECT_EQ(run.staging_files, staging.path());
    EXPECT_FALSE(run.opam_context);
    EXPECT_FALSE(run.log.level);  // "-q" reaches every command
  }
}

TEST_F(All_components, NoComponentRunsThemAllInTheDirectionsOrder) {
  const auto installed = evaluate(install_all(), concat({"install-adminall"}, location()));
  EXPECT_EQ(installed.exit_code, 0) << installed.err;
  const Names install_order = recorder.components();
  ASSERT_EQ(install_order.size(), 12u);
  // Both runs write to the same recorder; without this the second list would also hold the twelve
  // installation entries.
  recorder.runs.clear();
  const auto uninstalled = evaluate(uninstall_all(), concat({"uninstall-adminall"}, location()));
  EXPECT_EQ(uninstalled.exit_code, 0) << uninstalled.err;
  const Names uninstall_order = recorder.components();
  ASSERT_EQ(uninstall_order.size(), 12u);
  // A missing name is found at the end of the list. A missing `a` therefore gives false, but a
  // missing `b` would give true when `a` is present, so the list sizes are asserted first.
  const auto before = [](const Names& order, const char* a, const char* b) {
    return std::find(order.begin(), order.end(), a) < std::find(order.begin(), order.end(), b);
  };
  // Installation puts a component after what it depends on, and uninstallation puts it before, so
  // the same pair is checked both ways round.
  EXPECT_TRUE(before(install_order, "staging-ocamlrun", "ocamlcompiler-common"));
  EXPECT_TRUE(before(uninstall_order, "ocamlcompiler-common", "staging-ocamlrun"));
  EXPECT_TRUE(before(uninstall_order, "ocamlcompiler-network", "ocamlcompiler-common"));
}

TEST_F(All_components, AFailureStopsTheLaterCommands) {
  // The second command of the sequence fails, so the first has run, the second is recorded and
  // then fails, and the named component "offline-opamshim" is not reached.
  recorder.failing = "staging-opam32";
  const auto ran = evaluate(
      install_all(), concat({"install-adminall", "--component", "offline-opamshim"}, location()));
  EXPECT_EQ(ran.exit_code, 124);
  EXPECT_THAT(recorder.components(), ElementsAre("staging-ocamlrun", "staging-opam32"));
  // The message names the inner command, while the prefix before it names the outer one that
  // reports it. Comparing just the end leaves room for text printed earlier.
  EXPECT_THAT(ran.err,
              ::testing::EndsWith("install-adminall: Ended with an unsuccessful exit code in "
                                  "install-admin-staging-opam32\n"));
}

TEST_F(All_components, TheOpamContextTravelsInsteadOfTheStagingFiles) {
  const auto ran =
      evaluate(uninstall_all(), {"uninstall-adminall", "--component", "staging-opam64", "--prefix",
                                 prefix, "--opam-context", staging.path()});
  EXPECT_EQ(ran.exit_code, 0) << ran.err;
  // An assertion and not an expectation, because the next lines index the first run.
  ASSERT_EQ(recorder.runs.size(), 1u);
  EXPECT_EQ(recorder.runs[0].opam_context, staging.path());
  EXPECT_FALSE(recorder.runs[0].staging_files);
}

TEST(PerComponentArgv, SevenWords) {
  namespace path_location = velq_install_runner::path_location;
  // No style is set, which still yields a word, "--color=auto", so the count stays at seven.
  const velq_install_api::log_config::t log{std::nullopt, logs::Level::info};
  EXPECT_EQ(admin::per_component_argv("install-admin-x", log, "/p",
                                      path_location::Staging_from_dir{"/sg"}),
            (Names{"install-admin-x", "--verbosity=info", "--color=auto", "--prefix", "/p",
                   "--staging-files", "/sg"}));
  EXPECT_EQ(admin::per_component_argv("uninstall-admin-x", log, "/p",
                                      path_location::Staging_from_switch{"/sw"}),
            (Names{"uninstall-admin-x", "--verbosity=info", "--color=auto", "--prefix", "/p",
                   "--opam-context", "/sw"}));
}

TEST(RunCmdWithCommonRunnerArgs, AnEarlierErrorIsKeptAndTheCommandDoesNotRun) {
  namespace path_location = velq_install_runner::path_location;
  bool ran = false;
  cli::Cmd_info info;
  info.name = "install-admin-x";
  const admin::Command cmd(info, cli::app([&ran] { ran = true; }));
  const admin::Outcome earlier = std::unexpected(std::string("earlier"));
  // The early return comes before the command line is built, so the empty log configuration and
  // the paths are not used. Equality with `earlier` shows that the message was not replaced.
  EXPECT_EQ(admin::run_cmd_with_common_runner_args({}, "/p", path_location::Staging_from_dir{"/sg"},
                                                   earlier, cmd),
            earlier);
  EXPECT_FALSE(ran);
}

}  // namespace
