// "offline-desktop-full": installs and removes the Full flavor of the
// desktop executables with the staged programs "install.bc" and
// "uninstall.bc"; the same for every target ABI.
#pragma once

#include <string>
#include <vector>

#include "installer/api/context.hpp"

namespace velq_component_offline_desktop_full {

// Eleven words: "install.bc", the log arguments, the staged launcher
// directory, the install and compile trees and the target directory.
std::vector<std::string> install_command(const velq_install_api::context::t& ctx);
// Five words: "uninstall.bc", the log arguments and the target directory.
std::vector<std::string> uninstall_command(const velq_install_api::context::t& ctx);
void execute_install(const velq_install_api::context::t& ctx);
void execute_uninstall(const velq_install_api::context::t& ctx);
void register_();

}  // namespace velq_component_offline_desktop_full
