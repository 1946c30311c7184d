// The interface every installation component implements, and the defaults
// it takes for what it does not define itself.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/cli/cli.hpp"
#include "installer/api/abi_v2.hpp"
#include "installer/api/context.hpp"
#include "installer/api/forward_progress.hpp"

namespace velq_install_api {

// A component's command: its action obtains the context from the deferred
// context term, then does the component's work.
using Command = cli::Cmd<cli::Unit>;

// (component_name, subcommand_name, fatallog, ctx_t): Proceed with the
// command named subcommand_name and the given fatallog.
using Subcommand_builder = std::function<forward_progress::t<Command>(
    const std::string& component_name, const std::string& subcommand_name,
    const forward_progress::fatallog& log, const cli::Term<context::t>& ctx_t)>;

inline constexpr std::string_view administrator_text = "Administrator privileges";
// The manual section of a command's common options.
inline constexpr std::string_view common_options_section = "COMMON OPTIONS";

Subcommand_builder placeholder_install_user_subcommand();
Subcommand_builder placeholder_uninstall_user_subcommand();
Subcommand_builder placeholder_install_admin_subcommand();
Subcommand_builder placeholder_uninstall_admin_subcommand();

// Everything of a component but its name, with the defaults: no
// dependencies, placeholder commands that only build the context, no
// administrator needs, a test that does nothing.
struct Component_defaults {
  // The components installed before this one.
  std::vector<std::string> install_depends_on;
  // The components uninstalled after this one.
  std::vector<std::string> uninstall_depends_on;
  Subcommand_builder install_user_subcommand = placeholder_install_user_subcommand();
  Subcommand_builder uninstall_user_subcommand = placeholder_uninstall_user_subcommand();
  std::function<bool(Abi_v2)> needs_install_admin = [](Abi_v2) { return false; };
  std::function<bool(Abi_v2)> needs_uninstall_admin = [](Abi_v2) { return false; };
  Subcommand_builder install_admin_subcommand = placeholder_install_admin_subcommand();
  Subcommand_builder uninstall_admin_subcommand = placeholder_uninstall_admin_subcommand();
  std::function<void()> test = [] {};
};

// A component: the defaults with its own replacements, and its registry key.
struct Component : Component_defaults {
  std::string component_name;
};

inline Component_defaults Default_component_config() { return Component_defaults{}; }

// Takes the context and does nothing: the action of the placeholders.
void do_nothing_with_ctx_t(const context::t& ctx);

}  // namespace velq_install_api
