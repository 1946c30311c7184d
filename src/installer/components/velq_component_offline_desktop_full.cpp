/*
 * Builds the command lines of two staged bytecode programs and runs them through the staged
 * interpreter to install or remove the desktop executables. Both commands start from the same
 * helper, which puts the program and log arguments first, and then gain their own directory
 * options. Registration ties each direction to its execute function.
 */
#include "installer/components/velq_component_offline_desktop_full.hpp"

#include "installer/api/log_config.hpp"
#include "installer/components/component_command.hpp"
#include "installer/components/staging_ocamlrun_api.hpp"

namespace velq_component_offline_desktop_full {

namespace api = velq_install_api;

namespace {

// The staged program followed by the log arguments.
std::vector<std::string> program_with_log_args(const api::context::t& ctx,
                                               std::string_view program_template) {
  std::vector<std::string> command{ctx.path_eval(program_template)};
  for (auto& arg : api::log_config::to_args(ctx.log_config)) command.push_back(std::move(arg));
  return command;
}

}  // namespace

std::vector<std::string> install_command(const api::context::t& ctx) {
  auto command = program_with_log_args(ctx, "%{offline-desktop-full:share-generic}%/install.bc");
  // Each option stays paired with its template, so an option is directly followed by its evaluated
  // value. The four pairs add eight words. std::pair deduces const char* for both halves, which
  // gives literals of different lengths one common type and lets them share this list.
  for (const auto& [option, value] : {
           std::pair{"--withvelq-source-dir", "%{staging-withvelq:share-abi}%"},
           std::pair{"--global-install-dir", "%{staging-desktop-full:share-abi}%/install"},
           std::pair{"--global-compile-dir", "%{staging-desktop-full:share-abi}%/compile"},
           std::pair{"--target-dir", "%{prefix}%"},
       }) {
    command.emplace_back(option);
    command.push_back(ctx.path_eval(value));
  }
  return command;
}

// Only the prefix is passed on: removal works on the target directory and names no staging
// directory of another component.
std::vector<std::string> uninstall_command(const api::context::t& ctx) {
  auto command = program_with_log_args(ctx, "%{offline-desktop-full:share-generic}%/uninstall.bc");
  command.emplace_back("--target-dir");
  command.push_back(ctx.path_eval("%{prefix}%"));
  return command;
}

void execute_install(const api::context::t& ctx) {
  staging_ocamlrun_api::spawn_ocamlrun(ctx, install_command(ctx));
}

void execute_uninstall(const api::context::t& ctx) {
  staging_ocamlrun_api::spawn_ocamlrun(ctx, uninstall_command(ctx));
}

void register_() {
  api::Component component;
  component.component_name = "offline-desktop-full";
  // The install templates refer to staging-desktop-full and staging-withvelq, so both must come
  // before this component. Uninstalling uses neither and needs just the interpreter.
  component.install_depends_on = {"staging-ocamlrun", "staging-desktop-full", "staging-withvelq"};
  component.uninstall_depends_on = {"staging-ocamlrun"};
  component.install_user_subcommand = velq_components::action_subcommand(
      "Install Full flavor of desktop executables", execute_install);
  component.uninstall_user_subcommand = velq_components::action_subcommand(
      "Uninstall Full flavor of desktop executables", execute_uninstall);
  velq_components::register_component(std::move(component));
}

}  // namespace velq_component_offline_desktop_full
