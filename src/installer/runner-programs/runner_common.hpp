// What the administrator and the user runner share: the component commands
// built through the registry, the group's default action, its manual, and
// the start-up before the command line is evaluated.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/cli/cli.hpp"
#include "installer/api/abi_v2.hpp"
#include "installer/api/component.hpp"
#include "installer/api/context.hpp"
#include "installer/register/register_types.hpp"
#include "installer/register/registry.hpp"

namespace runner_common {

using velq_install_api::Abi_v2;
using velq_install_api::Command;
using velq_install_register::register_types::component_selector;
using velq_install_register::register_types::phase;
namespace registry = velq_install_register::registry;

// The context term of a component command (phase, ABI, component name,
// registry). The runners use the runner library's ctx_for_runner_t, which
// searches for the installer archive when it is called.
using Ctx_term_maker = std::function<cli::Term<velq_install_api::context::t>(
    phase, Abi_v2, std::string_view, const registry::t&)>;
const Ctx_term_maker& ctx_for_runner();

// Which of a component's four builders, and the command name's prefix
// ("install-user-" and so on).
struct Command_kind {
  velq_install_api::Subcommand_builder velq_install_api::Component_defaults::*builder;
  std::string_view name_prefix;
  phase direction;
};

// The selected components' commands in the direction's order (registry
// evaluation with runner_fatal_log); a halt ends the process with its code.
std::vector<Command> component_commands(const registry::t& reg, Abi_v2 target_abi,
                                        const component_selector& selector,
                                        const Command_kind& kind, const Ctx_term_maker& make_ctx);

// Accepts the log options, then shows the group's manual.
cli::Term<cli::Unit> default_term();

// A runner's command group: "help" first, then `commands`.
cli::Cmd<cli::Unit> runner_group(std::string_view name, std::string_view doc,
                                 std::string_view version, std::vector<Command> commands);

// Logging off, the start-up info line, the installation dependencies
// checked; then, under the exception guard `error_id`, `evaluate` builds and
// evaluates the group, and the process ends with its exit code.
[[noreturn]] void run_runner(std::string_view start_line, std::string_view error_id,
                             const std::function<int()>& evaluate);

// The group evaluated on the command line `args` (the program's arguments,
// its path first), exceptions going on to the caller.
int eval_group(const cli::Cmd<cli::Unit>& group, const std::vector<std::string>& args);

}  // namespace runner_common
