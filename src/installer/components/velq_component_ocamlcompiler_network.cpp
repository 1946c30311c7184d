/*
 * Builds and runs the two staged bytecode programs that set up and remove the OCaml compiler for a
 * Windows target. The command builders return no value for any other ABI, and run_if_any turns
 * that into doing nothing. register_ wires the two execute functions into a component and hands it
 * to the registry. Nothing is kept between calls; all input comes from the context.
 */
#include "installer/components/velq_component_ocamlcompiler_network.hpp"

#include "installer/api/abi_v2.hpp"
#include "installer/api/log_config.hpp"
#include "installer/components/component_command.hpp"
#include "installer/components/staging_ocamlrun_api.hpp"

namespace velq_component_ocamlcompiler_network {

namespace api = velq_install_api;

namespace {

// Called after the fixed options are in place, so that the log arguments end up last in both
// commands.
void append_log_args(std::vector<std::string>& command, const api::context::t& ctx) {
  for (auto& arg : api::log_config::to_args(ctx.log_config)) command.push_back(std::move(arg));
}

// An empty optional means there is nothing to do: the function returns normally without starting a
// process, so the component still succeeds on other systems.
void run_if_any(const api::context::t& ctx,
                const std::optional<std::vector<std::string>>& command) {
  if (command) staging_ocamlrun_api::spawn_ocamlrun(ctx, *command);
}

}  // namespace

Important_paths get_important_paths(const api::context::t& ctx) {
  Important_paths paths;
  paths.tmp = ctx.path_eval("%{tmp}%");
  // This is the velqdir directory directly below scriptsdir; both hang off the same share-abi
  // template.
  paths.velqdir = ctx.path_eval("%{ocamlcompiler-common:share-abi}%/velqdir");
  paths.scriptsdir = ctx.path_eval("%{ocamlcompiler-common:share-abi}%");
  return paths;
}

std::optional<std::vector<std::string>> install_command(const api::context::t& ctx) {
  // The test comes before the first path_eval, so no template is resolved for an ABI that has no
  // command.
  if (!api::abi_v2::is_windows(ctx.target_abi)) return std::nullopt;
  const Important_paths paths = get_important_paths(ctx);
  // A braced list is evaluated left to right, so these templates are resolved in the written
  // order, after the three important paths.
  std::vector<std::string> command{
      ctx.path_eval("%{ocamlcompiler-common:share-generic}%/setup_userprofile.bc"),
      "--control-dir",
      ctx.path_eval("%{prefix}%"),
      "--msys2-dir",
      ctx.path_eval("%{prefix}%/tools/MSYS2"),
      "--target-abi",
      std::string(api::abi_v2::to_canonical_string(ctx.target_abi)),
      "--velq-dir",
      paths.velqdir,
      "--temp-dir",
      paths.tmp,
      "--scripts-dir",
      paths.scriptsdir,
      "--vc-redist-exe",
      ctx.path_eval("%{archive}%/vc_redist.velq-target-abi.exe"),
  };
  append_log_args(command, ctx);
  return command;
}

std::optional<std::vector<std::string>> uninstall_command(const api::context::t& ctx) {
  if (!api::abi_v2::is_windows(ctx.target_abi)) return std::nullopt;
  // Only scriptsdir goes into this command, but tmp and velqdir are evaluated here as well.
  const Important_paths paths = get_important_paths(ctx);
  std::vector<std::string> command{
      ctx.path_eval("%{ocamlcompiler-common:share-generic}%/uninstall_userprofile.bc"),
      "--control-dir", ctx.path_eval("%{prefix}%"), "--scripts-dir", paths.scriptsdir};
  append_log_args(command, ctx);
  return command;
}

void execute_install_user(const api::context::t& ctx) { run_if_any(ctx, install_command(ctx)); }

void execute_uninstall_user(const api::context::t& ctx) { run_if_any(ctx, uninstall_command(ctx)); }

void register_() {
  api::Component component;
  component.component_name = "ocamlcompiler-network";
  // offline-unixutils is needed first because its Windows install targets the same
  // prefix/tools/MSYS2 directory that --msys2-dir names above. The uninstall command names no such
  // directory, so the list below leaves it out.
  component.install_depends_on = {"staging-ocamlrun", "ocamlcompiler-common", "offline-unixutils",
                                  "offline-opamshim"};
  component.uninstall_depends_on = {"staging-ocamlrun", "ocamlcompiler-common"};
  component.install_user_subcommand = velq_components::action_subcommand(
      "Install the OCaml compiler on Windows and install nothing on other operating systems",
      execute_install_user);
  component.uninstall_user_subcommand = velq_components::action_subcommand(
      "Uninstall the OCaml compiler on Windows, and uninstall nothing on other operating systems",
      execute_uninstall_user);
  velq_components::register_component(std::move(component));
}

}  // namespace velq_component_ocamlcompiler_network
