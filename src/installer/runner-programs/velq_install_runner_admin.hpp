// velq-install-admin-runner: one command per component and direction that
// builds the component's installation context and runs its administrator
// action (none of this distribution's components has one), and the two
// commands that run the commands of all, or of selected, components one
// after the other in this process.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/api/log_config.hpp"
#include "installer/runner-programs/runner_common.hpp"
#include "installer/runner/path_location.hpp"

namespace velq_install_runner_admin {

using runner_common::Abi_v2;
using runner_common::Command;
using runner_common::component_selector;
using runner_common::phase;
namespace registry = runner_common::registry;
namespace log_config = velq_install_api::log_config;
namespace path_location = velq_install_runner::path_location;

// Success, or the error's message.
using Outcome = std::expected<void, std::string>;

cli::Term<cli::Unit> default_cmd();

// "install-admin-<name>" of the selected components in installation order;
// "uninstall-admin-<name>" in uninstallation order.
std::vector<Command> install_admin_cmds(
    const registry::t& reg, Abi_v2 target_abi, const component_selector& selector,
    const runner_common::Ctx_term_maker& make_ctx = runner_common::ctx_for_runner());
std::vector<Command> uninstall_admin_cmds(
    const registry::t& reg, Abi_v2 target_abi, const component_selector& selector,
    const runner_common::Ctx_term_maker& make_ctx = runner_common::ctx_for_runner());

// The seven words a per-component command is evaluated with: its name, the
// log arguments, "--prefix" and the prefix, then "--staging-files" and the
// directory or "--opam-context" and the switch prefix.
std::vector<std::string> per_component_argv(std::string_view command_name,
                                            const log_config::t& log_config,
                                            std::string_view prefix,
                                            const path_location::staging_files_source_t& source);

// After an error, the error unchanged (the command does not run); else the
// command evaluated in this process with per_component_argv: a
// command-line error gives "Terminated due to parsing problems in <name>",
// an error of its action "Ended with an unsuccessful exit code in <name>".
// An exception goes on to the caller.
Outcome run_cmd_with_common_runner_args(const log_config::t& log_config, std::string_view prefix,
                                        const path_location::staging_files_source_t& source,
                                        Outcome previous, const Command& cmd);

using Commands_for = std::function<std::vector<Command>(const component_selector&)>;

// An all-components command: log options, "--component" (repeatable; none
// means all), "--prefix" and exactly one of "--staging-files" and
// "--opam-context"; it runs the selected components' commands in order and
// stops at the first that fails (exit code 124 with its message). Names
// that select nothing at all are warned about on standard error.
Command helper_all_cmd(std::string_view doc, std::string_view name, phase direction,
                       std::string_view version, Commands_for commands_for);

Command install_all_cmd(
    const registry::t& reg, Abi_v2 target_abi, std::string_view version,
    const runner_common::Ctx_term_maker& make_ctx = runner_common::ctx_for_runner());
Command uninstall_all_cmd(
    const registry::t& reg, Abi_v2 target_abi, std::string_view version,
    const runner_common::Ctx_term_maker& make_ctx = runner_common::ctx_for_runner());

// "velq-install-admin-runner": "help", "install-adminall",
// "uninstall-adminall", then the component commands of both phases.
cli::Cmd<cli::Unit> group(std::string_view version, std::vector<Command> commands);

// As the user runner's main: the group evaluated on `args` (the program's
// arguments, its path first), the process ended with the result.
[[noreturn]] void main(const std::vector<std::string>& args, Abi_v2 target_abi,
                       std::string_view version);

}  // namespace velq_install_runner_admin
