// Where the staged copy of velq-confdir is, for the staged program that
// installs the Unix utilities.
#pragma once

#include <string>

#include "installer/api/context.hpp"

namespace staging_velqconfdir_api {

// "%{staging-velqconfdir:share-abi}%/bin/velq-confdir.exe".
std::string velq_confdir_exe(const velq_install_api::context::t& ctx);

}  // namespace staging_velqconfdir_api
