/*
 * Builds the commands and command groups that a runner evaluates, and frames the run around them.
 * Registry evaluation hands each selected component to a step that makes one command through the
 * builder the caller picked, and the commands then join a group behind "help". run_runner quiets
 * logging and checks the registry before it calls the evaluation, and it ends the process instead
 * of returning. Exceptions pass through the command line evaluation so that the guard in
 * run_runner is what handles them.
 */
#include "installer/runner-programs/runner_common.hpp"

#include <utility>

#include "common/base/exit_codes.hpp"
#include "common/log/log.hpp"
#include "common/startup/startup.hpp"
#include "installer/runner/cmdliner_runner.hpp"
#include "installer/runner/error_handling.hpp"

namespace runner_common {

namespace fp = velq_install_api::forward_progress;
namespace cmdliner_runner = velq_install_runner::cmdliner_runner;
namespace error_handling = velq_install_runner::error_handling;

const Ctx_term_maker& ctx_for_runner() {
  static const Ctx_term_maker maker = cmdliner_runner::ctx_for_runner_t;
  return maker;
}

std::vector<Command> component_commands(const registry::t& reg, Abi_v2 target_abi,
                                        const component_selector& selector,
                                        const Command_kind& kind, const Ctx_term_maker& make_ctx) {
  // The context term is made here, while the command is built and not when it runs. With the
  // prefix "install-user-" a component named "staging-ocamlrun" gives the command
  // "install-user-staging-ocamlrun".
  const auto step = [&](const velq_install_api::Component& component) -> fp::t<Command> {
    const std::string& name = component.component_name;
    return (component.*kind.builder)(name, std::string(kind.name_prefix) + name,
                                     error_handling::runner_fatal_log,
                                     make_ctx(kind.direction, target_abi, name, reg));
  };
  if (kind.direction == phase::Install_phase)
    return error_handling::continue_or_exit(
        registry::install_eval(reg, selector, step, error_handling::runner_fatal_log));
  return error_handling::continue_or_exit(
      registry::uninstall_eval(reg, selector, step, error_handling::runner_fatal_log));
}

cli::Term<cli::Unit> default_term() {
  return cli::ret(cli::app(
      [](velq_install_api::log_config::t) {
        return cli::Ret<cli::Unit>::help(cli::Help_format::pager);
      },
      cmdliner_runner::setup_log_t()));
}

cli::Cmd<cli::Unit> runner_group(std::string_view name, std::string_view doc,
                                 std::string_view version, std::vector<Command> commands) {
  cli::Cmd_info info;
  info.name = std::string(name);
  info.doc = std::string(doc);
  info.man = cmdliner_runner::help_secs();
  info.version = std::string(version);
  info.sdocs = std::string(cli::s_common_options);
  commands.insert(commands.begin(), cmdliner_runner::help_cmd());
  return cli::group(std::move(info), std::move(commands), default_term());
}

[[noreturn]] void run_runner(std::string_view start_line, std::string_view error_id,
                             const std::function<int()>& evaluate) {
  // Help, version and topics that could not be written: a transient failure.
  startup::on_output_failure(exit_codes::transient_failure);
  // The log options are not parsed yet at this point; a command's own log term sets the style and
  // level again once it is evaluated.
  cmdliner_runner::setup_log(std::nullopt, std::nullopt);
  logs::info("{}", start_line);
  registry::validate(registry::get(), phase::Install_phase);
  // Building the commands belongs inside `evaluate`: the guard then also covers an exception
  // thrown while they are built.
  startup::exit(error_handling::catch_and_exit_on_error(error_id, evaluate));
}

int eval_group(const cli::Cmd<cli::Unit>& group, const std::vector<std::string>& args) {
  cli::Eval_options options;
  options.catch_exceptions = false;
  return cli::eval(group, args, options);
}

}  // namespace runner_common
