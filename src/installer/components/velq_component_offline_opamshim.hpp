// "offline-opamshim": installs opam and the with-velq launcher into the
// prefix with the staged program "install_user.bc". Its user uninstallation
// command is the placeholder.
#pragma once

#include <string>
#include <vector>

#include "installer/api/context.hpp"

namespace velq_component_offline_opamshim {

// "install_user.bc", the log arguments, "--opam-putenv-exe" (Windows ABIs
// only), "--opam-exe", "--with-velq-exe" and "--target-dir", the opam
// programs coming from the opam staging files of the ABI's word size.
std::vector<std::string> install_command(const velq_install_api::context::t& ctx);
void execute_install(const velq_install_api::context::t& ctx);
void register_();

}  // namespace velq_component_offline_opamshim
