/*
 * Runs a staged bytecode program behind the staged interpreter and decides what its end means for
 * the runner. Both paths come from the context's path evaluator, and the child's environment is
 * derived from a snapshot of the runner's own. Only exit code 0 returns to the caller; other
 * outcomes end the process, so a component can go on to its next step without checking a result.
 */
#include "installer/components/staging_ocamlrun_api.hpp"

#include <variant>

#include <fmt/format.h>

#include "common/base/strings.hpp"
#include "common/log/log.hpp"
#include "common/platform/env.hpp"
#include "common/platform/process.hpp"
#include "installer/api/fatal_exit.hpp"
#include "installer/api/forward_progress.hpp"
#include "installer/runner/error_handling.hpp"

namespace staging_ocamlrun_api {

namespace {

namespace fp = velq_install_api::forward_progress;
namespace process = platform::process;

std::string words(const std::vector<std::string>& command) { return base::join(command, " "); }

}  // namespace

std::string ocamlrun_exe(const context::t& ctx) {
  return ctx.path_eval("%{staging-ocamlrun:share-abi}%/bin/ocamlrun");
}

std::string lib_ocaml(const context::t& ctx) {
  return ctx.path_eval("%{staging-ocamlrun:share-abi}%/lib/ocaml");
}

std::string success_words(const std::vector<std::string>& command, bool debug) {
  if (debug) return words(command);
  // Calling front() on an empty vector is undefined, hence the test.
  return command.empty() ? std::string() : command.front();
}

void spawn_ocamlrun(const context::t& ctx, const std::vector<std::string>& command) {
  const std::string lib = lib_ocaml(ctx);
  const std::string interpreter = ocamlrun_exe(ctx);
  // The interpreter goes first and the command follows unchanged: {"a.bc", "-x"} becomes
  // {"<share-abi>/bin/ocamlrun", "a.bc", "-x"}.
  std::vector<std::string> full_command{interpreter};
  full_command.insert(full_command.end(), command.begin(), command.end());
  logs::info("Running bytecode with: {}", words(full_command));

  process::Options options;
  options.env = velq_install_runner::staged_ocamlrun_env::staged_ocamlrun_environment(
      platform::env::snapshot(), ctx.target_abi, lib);
  const process::Run run = process::run(full_command, options);

  if (const auto* exited = std::get_if<process::Exited>(&run.outcome)) {
    if (exited->code == 0) {
      logs::info("The command {} ran successfully",
                 success_words(command, logs::level() == logs::Level::debug));
      return;
    }
    // The program has already given its reason for these codes, so no fatal line is added. Its own
    // code is not passed on: a child that exits with 23 still ends the runner with 20.
    if (fp::exit_code::is_int_exitcode(exited->code))
      velq_install_runner::error_handling::exit_with(fp::Exit_code::Exit_transient_failure);
    velq_install_api::fatal_exit("98b534b7", fmt::format("The command {} exited with status {}",
                                                         words(command), exited->code));
  }
  if (const auto* signalled = std::get_if<process::Signalled>(&run.outcome))
    velq_install_api::fatal_exit(
        "dc5eac2d", fmt::format("The command {} terminated from a signal {}", words(command),
                                signalled->signal));
  // Exited and signalled programs have been dealt with above, by a return or by the end of the
  // process, so std::get finds the one outcome that is left.
  velq_install_api::fatal_exit(
      "41d4fc65", fmt::format("The command {} could not be run due to: {}", words(command),
                              std::get<process::Could_not_start>(run.outcome).reason));
}

}  // namespace staging_ocamlrun_api
