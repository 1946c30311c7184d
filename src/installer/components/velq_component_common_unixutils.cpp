/*
 * Deletes the two utility trees below the prefix, then their parent if nothing else is in it. Both
 * containment checks come before both deletions, so a refused path leaves everything in place.
 */
#include "installer/components/velq_component_common_unixutils.hpp"

#include <stdexcept>

#include "common/log/log.hpp"
#include "common/platform/files.hpp"
#include "installer/api/uninstall_path.hpp"

namespace velq_component_common_unixutils {

namespace {
constexpr double max_wait_seconds = 300;
}  // namespace

void execute_uninstall(const velq_install_api::context::t& ctx) {
  const std::string prefix = ctx.path_eval("%{prefix}%");
  const std::string unixutils = ctx.path_eval("%{prefix}%/tools/unixutils");
  const std::string msys2 = ctx.path_eval("%{prefix}%/tools/MSYS2");
  // A link on the way (tools, say) would take the removal out of the
  // prefix: both trees are checked before either goes.
  velq_install_api::require_within_onerror_exit("7b357ac9", unixutils, prefix);
  velq_install_api::require_within_onerror_exit("bf9b5e5a", msys2, prefix);
  // The id is the one used for this tree's check above: it tells which tree failed, not which
  // step.
  velq_install_api::uninstall_directory_onerror_exit("7b357ac9", unixutils, max_wait_seconds);
  velq_install_api::uninstall_directory_onerror_exit("bf9b5e5a", msys2, max_wait_seconds);
  const std::string tools = ctx.path_eval("%{prefix}%/tools");
  const auto removal = platform::files::remove_empty_dir(tools);
  // The tree removals end the process themselves on failure, whereas this one reaches the caller
  // as an exception.
  if (!removal) throw std::runtime_error(removal.error().message);
  if (*removal == platform::files::Empty_dir_removal::not_empty)
    logs::debug("Did not delete {} because it is was not empty", tools);
}

}  // namespace velq_component_common_unixutils
