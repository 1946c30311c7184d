// velq-install-user-runner: one command per component and direction that
// builds the component's installation context and runs its user-level
// action.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "installer/runner-programs/runner_common.hpp"

namespace velq_install_runner_user {

using runner_common::Abi_v2;
using runner_common::Command;
namespace registry = runner_common::registry;

// Accepts the log options, then shows the group's manual.
cli::Term<cli::Unit> default_cmd();

// "install-user-<name>" for every component in installation order, then
// "uninstall-user-<name>" in uninstallation order.
std::vector<Command> component_cmds(
    const registry::t& reg, Abi_v2 target_abi,
    const runner_common::Ctx_term_maker& make_ctx = runner_common::ctx_for_runner());

// "velq-install-user-runner": "help", then the component commands.
cli::Cmd<cli::Unit> group(std::string_view version, std::vector<Command> component_cmds);

// Validates the registry, builds the commands (searching the installer
// archive for each), evaluates the command line `args` (the program's
// arguments, its path first) and ends the process with the result.
[[noreturn]] void main(const std::vector<std::string>& args, Abi_v2 target_abi,
                       std::string_view version);

}  // namespace velq_install_runner_user
