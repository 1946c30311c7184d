/*
 * Builds the path of the staged velq-confdir, with .exe spelled out on every platform.
 */
#include "installer/components/staging_velqconfdir_api.hpp"

namespace staging_velqconfdir_api {

std::string velq_confdir_exe(const velq_install_api::context::t& ctx) {
  return ctx.path_eval("%{staging-velqconfdir:share-abi}%/bin/velq-confdir.exe");
}

}  // namespace staging_velqconfdir_api
