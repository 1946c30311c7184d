/*
 * Assembles the user-level installer's command line: one installation and one uninstallation
 * command for each registered component, put into a group and evaluated once. The two lists come
 * from the same shared builder with a different component member, name prefix and phase. Building
 * them makes each command's context term, so the registry has to be complete before main is
 * called.
 */
#include "installer/runner-programs/velq_install_runner_user.hpp"

#include <fmt/format.h>

#include "installer/api/abi_v2.hpp"

namespace velq_install_runner_user {

using velq_install_api::Component_defaults;
using velq_install_register::register_types::Every_component;

cli::Term<cli::Unit> default_cmd() { return runner_common::default_term(); }

std::vector<Command> component_cmds(const registry::t& reg, Abi_v2 target_abi,
                                    const runner_common::Ctx_term_maker& make_ctx) {
  auto commands =
      runner_common::component_commands(reg, target_abi, Every_component{},
                                        {&Component_defaults::install_user_subcommand,
                                         "install-user-", runner_common::phase::Install_phase},
                                        make_ctx);
  // A separate evaluation is needed because uninstallation has its own order; reusing the first
  // list would keep the installation order.
  auto uninstall =
      runner_common::component_commands(reg, target_abi, Every_component{},
                                        {&Component_defaults::uninstall_user_subcommand,
                                         "uninstall-user-", runner_common::phase::Uninstall_phase},
                                        make_ctx);
  commands.insert(commands.end(), uninstall.begin(), uninstall.end());
  return commands;
}

cli::Cmd<cli::Unit> group(std::string_view version, std::vector<Command> component_cmds) {
  return runner_common::runner_group("velq-install-user-runner", "the user CLI installer", version,
                                     std::move(component_cmds));
}

void main(const std::vector<std::string>& args, Abi_v2 target_abi, std::string_view version) {
  runner_common::run_runner(
      fmt::format("Installing user-permissioned components with target ABI {}",
                  velq_install_api::abi_v2::to_canonical_string(target_abi)),
      "f59b4702", [&] {
        // The group is built inside the closure, after run_runner has validated the registry and
        // under its exception guard.
        return runner_common::eval_group(
            group(version, component_cmds(registry::get(), target_abi)), args);
      });
}

}  // namespace velq_install_runner_user
