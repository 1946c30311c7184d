/*
 * Builds the command that installs the Unix utilities and runs it through the staged interpreter.
 * The ABI selects one of two programs: the Windows one receives MSYS2 and shell locations, the
 * other just a shell path. Removal is delegated to the common unixutils component.
 */
#include "installer/components/velq_component_offline_unixutils.hpp"

#include "installer/api/abi_v2.hpp"
#include "installer/api/log_config.hpp"
#include "installer/components/component_command.hpp"
#include "installer/components/staging_ocamlrun_api.hpp"
#include "installer/components/staging_velqconfdir_api.hpp"
#include "installer/components/velq_component_common_unixutils.hpp"

namespace velq_component_offline_unixutils {

namespace api = velq_install_api;

std::vector<std::string> install_command(const api::context::t& ctx) {
  const auto& eval = ctx.path_eval;
  // This early return leaves out the log arguments, and the option is spelled with a single dash,
  // unlike --target-sh in the Windows command.
  if (!api::abi_v2::is_windows(ctx.target_abi))
    return {eval("%{staging-unixutils:share-generic}%/unix_install.bc"), "-target-sh",
            eval("%{prefix}%/tools/unixutils/bin/sh")};
  std::vector<std::string> command{eval("%{staging-unixutils:share-generic}%/windows_install.bc")};
  for (auto& arg : api::log_config::to_args(ctx.log_config)) command.push_back(std::move(arg));
  command.push_back("--tmp-dir");
  command.push_back(eval("%{tmp}%"));
  command.push_back("--velq-confdir-exe");
  // The executable's path comes from the staging-velqconfdir helper, which is why that component
  // is among the install dependencies.
  command.push_back(staging_velqconfdir_api::velq_confdir_exe(ctx));
  command.push_back("--target-msys2-dir");
  command.push_back(eval("%{prefix}%/tools/MSYS2"));
  command.push_back("--target-sh");
  command.push_back(eval("%{prefix}%/tools/unixutils/bin/sh.exe"));
  command.push_back("--msys2-base-exe");
  command.push_back(eval("%{offline-unixutils:share-abi}%/bin/msys2-base.sfx.exe"));
  // Only Windows_x86 gets the flag; Windows_x86_64, for example, ends with the --msys2-base-exe
  // value.
  if (ctx.target_abi == api::Abi_v2::Windows_x86) command.push_back("--32-bit");
  return command;
}

void execute_install(const api::context::t& ctx) {
  staging_ocamlrun_api::spawn_ocamlrun(ctx, install_command(ctx));
}

void register_() {
  api::Component component;
  component.component_name = "offline-unixutils";
  component.install_depends_on = {"staging-ocamlrun", "staging-unixutils", "staging-velqconfdir"};
  component.install_user_subcommand =
      velq_components::action_subcommand("Install Unix utilities", execute_install);
  // The action comes from another namespace, and no uninstall dependencies are set here, so this
  // component asks for nothing to be kept in place for its removal.
  component.uninstall_user_subcommand = velq_components::action_subcommand(
      "Uninstall Unix utilities", velq_component_common_unixutils::execute_uninstall);
  velq_components::register_component(std::move(component));
}

}  // namespace velq_component_offline_unixutils
