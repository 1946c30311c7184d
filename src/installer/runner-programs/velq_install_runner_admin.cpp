/*
 * Offers each component's administrator commands singly and through two commands that run many of
 * them in one go. An all-components command settles the files' source once, builds the commands of
 * the selected components, and evaluates them one by one in this process with a command line
 * rebuilt from its own options. The outcome is threaded through that loop, so the first error is
 * kept and the later commands are skipped. The registry is held by reference throughout and has to
 * outlive the commands.
 */
#include "installer/runner-programs/velq_install_runner_admin.hpp"

#include <fmt/format.h>

#include "common/base/strings.hpp"
#include "common/log/log.hpp"
#include "installer/api/abi_v2.hpp"
#include "installer/runner/cmdliner_runner.hpp"
#include "installer/runner/error_handling.hpp"

namespace velq_install_runner_admin {

namespace cmdliner_runner = velq_install_runner::cmdliner_runner;
using velq_install_api::Component_defaults;
using velq_install_register::register_types::Every_component;
using velq_install_register::register_types::Named_components;

cli::Term<cli::Unit> default_cmd() { return runner_common::default_term(); }

std::vector<Command> install_admin_cmds(const registry::t& reg, Abi_v2 target_abi,
                                        const component_selector& selector,
                                        const runner_common::Ctx_term_maker& make_ctx) {
  // Builder, name prefix and phase have to agree: the phase decides both the order of the commands
  // and the phase their contexts are made for, while the builder decides what they do.
  return runner_common::component_commands(
      reg, target_abi, selector,
      {&Component_defaults::install_admin_subcommand, "install-admin-", phase::Install_phase},
      make_ctx);
}

std::vector<Command> uninstall_admin_cmds(const registry::t& reg, Abi_v2 target_abi,
                                          const component_selector& selector,
                                          const runner_common::Ctx_term_maker& make_ctx) {
  return runner_common::component_commands(
      reg, target_abi, selector,
      {&Component_defaults::uninstall_admin_subcommand, "uninstall-admin-", phase::Uninstall_phase},
      make_ctx);
}

// The words are parsed again by the terms of the inner command, so they have to match the options
// declared there. The all-components commands pass a prefix that is already absolute, which the
// inner command therefore does not resolve against the current directory again.
std::vector<std::string> per_component_argv(std::string_view command_name,
                                            const log_config::t& log_config,
                                            std::string_view prefix,
                                            const path_location::staging_files_source_t& source) {
  // The name takes the place of the program's path, the first word of a command line, and is not
  // read as an argument.
  std::vector<std::string> argv{std::string(command_name)};
  for (auto& arg : cmdliner_runner::common_runner_args(log_config, prefix, source))
    argv.push_back(std::move(arg));
  return argv;
}

Outcome run_cmd_with_common_runner_args(const log_config::t& log_config, std::string_view prefix,
                                        const path_location::staging_files_source_t& source,
                                        Outcome previous, const Command& cmd) {
  // This check comes before the command line is built, so a skipped command has no effect at all
  // and the first error's message survives to the end of the loop.
  if (!previous) return previous;
  cli::Eval_options options;
  // An exception from the inner command has to reach the guard around the whole run; caught here
  // it would become an ordinary outcome and lose its details.
  options.catch_exceptions = false;
  const auto result =
      cli::eval_value(cmd, per_component_argv(cmd.name(), log_config, prefix, source), options);
  // The inner result becomes a message naming the inner command, since the outer command reports
  // one error for the whole sequence.
  switch (result.outcome) {
    case cli::Outcome::parse_error:
      return std::unexpected(fmt::format("Terminated due to parsing problems in {}", cmd.name()));
    case cli::Outcome::term_error:
    case cli::Outcome::exception:
      return std::unexpected(fmt::format("Ended with an unsuccessful exit code in {}", cmd.name()));
    case cli::Outcome::ok:
    // Showing help or the version is not a failure, so the sequence goes on as after a normal run.
    case cli::Outcome::help:
    case cli::Outcome::version:
      break;
  }
  return {};
}

namespace {

std::string_view done_word(phase direction) {
  return direction == phase::Install_phase ? "installed" : "uninstalled";
}

}  // namespace

Command helper_all_cmd(std::string_view doc, std::string_view name, phase direction,
                       std::string_view version, Commands_for commands_for) {
  // The action owns `commands_for` and calls it when the command runs, because the selection is
  // known only after parsing. The component commands, and with them their context terms, are thus
  // built anew for that run.
  const auto action = [direction, commands_for = std::move(commands_for)](
                          log_config::t log_config, std::vector<std::string> names,
                          std::string prefix, std::optional<std::string> staging_files,
                          std::optional<std::string> opam_context) -> cli::Ret<cli::Unit> {
    // The source is settled once, before a command is built, so that all of them get the same one.
    // The empty first argument means there is no default directory to fall back on, and a halt
    // here ends the process.
    const auto source = velq_install_runner::error_handling::continue_or_exit(
        path_location::staging_files_source({}, opam_context, staging_files));
    // `names` is copied into the selector and not moved, because the warning below still lists
    // them.
    const component_selector selector = cmdliner_runner::to_selector(names);
    const std::vector<Command> commands = commands_for(selector);
    // A registered name always selects itself: nothing selected means that
    // every name given was unknown, most likely mistyped.
    if (commands.empty() && std::holds_alternative<Named_components>(selector))
      logs::warn("No component is named {}: nothing was {}.", base::join(names, ", "),
                 done_word(direction));
    // Starts as success. If the second of four commands fails, the calls for the third and fourth
    // return the second's message unchanged.
    Outcome outcome;
    for (const Command& command : commands)
      outcome =
          run_cmd_with_common_runner_args(log_config, prefix, source, std::move(outcome), command);
    if (!outcome) return cli::Ret<cli::Unit>::error(outcome.error());
    return cli::Ret<cli::Unit>::ok();
  };
  cli::Cmd_info info;
  info.name = std::string(name);
  info.doc = std::string(doc);
  info.version = std::string(version);
  info.sdocs = std::string(cli::s_common_options);
  return Command(
      std::move(info),
      cli::ret(cli::app(action, cmdliner_runner::setup_log_t(),
                        cmdliner_runner::component_selector_t(direction),
                        cmdliner_runner::prefix_dir_t(), cmdliner_runner::staging_files_opt_t(),
                        cmdliner_runner::opam_context_opt_t())));
}

// The action keeps a reference to `reg` but its own copy of `make_ctx`: the registry must live as
// long as the command, while the maker passed in may be a temporary.
Command install_all_cmd(const registry::t& reg, Abi_v2 target_abi, std::string_view version,
                        const runner_common::Ctx_term_maker& make_ctx) {
  return helper_all_cmd("install all components", "install-adminall", phase::Install_phase, version,
                        [&reg, target_abi, make_ctx](const component_selector& selector) {
                          return install_admin_cmds(reg, target_abi, selector, make_ctx);
                        });
}

Command uninstall_all_cmd(const registry::t& reg, Abi_v2 target_abi, std::string_view version,
                          const runner_common::Ctx_term_maker& make_ctx) {
  return helper_all_cmd("uninstall all components", "uninstall-adminall", phase::Uninstall_phase,
                        version, [&reg, target_abi, make_ctx](const component_selector& selector) {
                          return uninstall_admin_cmds(reg, target_abi, selector, make_ctx);
                        });
}

cli::Cmd<cli::Unit> group(std::string_view version, std::vector<Command> commands) {
  return runner_common::runner_group("velq-install-admin-runner", "the administrator CLI installer",
                                     version, std::move(commands));
}

void main(const std::vector<std::string>& args, Abi_v2 target_abi, std::string_view version) {
  runner_common::run_runner(
      fmt::format("Installing administrator-permissioned components with target ABI {}",
                  velq_install_api::abi_v2::to_canonical_string(target_abi)),
      "0c9ebd09", [&] {
        // The closure uses main's parameters by reference, which holds because run_runner calls it
        // before ending the process and does not return to main.
        const registry::t& reg = registry::get();
        // Every component gets its single command here, whatever the command line asks for. The
        // all-components commands do not reuse these lists; they build their own from the
        // selection when they run.
        auto install = install_admin_cmds(reg, target_abi, Every_component{});
        auto uninstall = uninstall_admin_cmds(reg, target_abi, Every_component{});
        std::vector<Command> commands{install_all_cmd(reg, target_abi, version),
                                      uninstall_all_cmd(reg, target_abi, version)};
        commands.insert(commands.end(), install.begin(), install.end());
        commands.insert(commands.end(), uninstall.begin(), uninstall.end());
        return runner_common::eval_group(group(version, std::move(commands)), args);
      });
}

}  // namespace velq_install_runner_admin
