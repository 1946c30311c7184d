// Removal of the Unix utilities: the runner itself deletes the two trees
// under the prefix, then their parent when it is left empty.
#pragma once

#include "installer/api/context.hpp"

namespace velq_component_common_unixutils {

// Removes "%{prefix}%/tools/unixutils" (error id 7b357ac9) and
// "%{prefix}%/tools/MSYS2" (bf9b5e5a), each waiting at most 300 seconds
// while the deletion is blocked; a failure ends the process with 20. Then
// "%{prefix}%/tools" goes when it is empty; a missing or non-empty one is
// fine, any other failure is thrown.
void execute_uninstall(const velq_install_api::context::t& ctx);

}  // namespace velq_component_common_unixutils
