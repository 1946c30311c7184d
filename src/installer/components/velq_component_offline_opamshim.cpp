/*
 * Assembles the command that installs opam and the launcher into the prefix, and runs it with the
 * staged bytecode interpreter. The target ABI decides the program file names and whether the extra
 * putenv program is passed. Registration sets an install action and its dependencies only.
 */
#include "installer/components/velq_component_offline_opamshim.hpp"

#include "common/base/path.hpp"
#include "installer/api/abi_v2.hpp"
#include "installer/api/log_config.hpp"
#include "installer/components/component_command.hpp"
#include "installer/components/opam_common.hpp"
#include "installer/components/staging_ocamlrun_api.hpp"

namespace velq_component_offline_opamshim {

namespace api = velq_install_api;
namespace path = base::path;

std::vector<std::string> install_command(const api::context::t& ctx) {
  const bool windows = api::abi_v2::is_windows(ctx.target_abi);
  // opam_share_abi picks the opam staging directory from the context; the program and, on Windows,
  // opam-putenv.exe are both taken from its bin directory.
  const std::string opam_bin = path::join(opam_common::opam_share_abi(ctx), "bin");
  const std::string opam = path::join(opam_bin, windows ? "opam.exe" : "opam");
  const std::string launcher = path::join(ctx.path_eval("%{staging-withvelq:share-abi}%/bin"),
                                          windows ? "with-velq.exe" : "with-velq");
  const std::string target_dir = ctx.path_eval("%{prefix}%");

  std::vector<std::string> command{ctx.path_eval("%{_:share-generic}%/install_user.bc")};
  for (auto& arg : api::log_config::to_args(ctx.log_config)) command.push_back(std::move(arg));
  // On Windows this pair stands between the log arguments and --opam-exe; for another ABI
  // --opam-exe follows the log arguments directly.
  if (windows) {
    command.push_back("--opam-putenv-exe");
    command.push_back(path::join(opam_bin, "opam-putenv.exe"));
  }
  for (const std::string& arg : {std::string("--opam-exe"), opam, std::string("--with-velq-exe"),
                                 launcher, std::string("--target-dir"), target_dir})
    command.push_back(arg);
  return command;
}

void execute_install(const api::context::t& ctx) {
  staging_ocamlrun_api::spawn_ocamlrun(ctx, install_command(ctx));
}

void register_() {
  api::Component component;
  component.component_name = "offline-opamshim";
  // Both opam staging components are listed because the word size is known only from the context
  // when the command is built, not at registration.
  component.install_depends_on = {"staging-ocamlrun", "staging-opam32", "staging-opam64",
                                  "staging-withvelq"};
  component.install_user_subcommand =
      velq_components::action_subcommand("Install opam", execute_install);
  velq_components::register_component(std::move(component));
}

}  // namespace velq_component_offline_opamshim
