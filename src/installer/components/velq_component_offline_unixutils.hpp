// "offline-unixutils": installs MSYS2 and the Unix utilities under the
// prefix with a staged program; removal is velq_component_common_unixutils.
#pragma once

#include <string>
#include <vector>

#include "installer/api/context.hpp"

namespace velq_component_offline_unixutils {

// The staged program's command: "windows_install.bc" with the log
// arguments, the temporary and velq-confdir locations, the MSYS2 and shell
// targets and the MSYS2 base archive ("--32-bit" last for Windows_x86); for
// a non-Windows ABI "unix_install.bc -target-sh <prefix>/tools/unixutils/
// bin/sh" and nothing else.
std::vector<std::string> install_command(const velq_install_api::context::t& ctx);
void execute_install(const velq_install_api::context::t& ctx);
void register_();

}  // namespace velq_component_offline_unixutils
