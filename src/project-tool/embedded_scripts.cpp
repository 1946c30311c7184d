/*
 * Supplies `init` with the scripts and compiler sources embedded in the program.
 */
#include "project-tool/embedded_scripts.hpp"

#include "runtime/embedded/velq_runtimescripts.hpp"

namespace embedded_scripts {

Trees trees() {
  return {velq_runtimescripts::velq_scripts(), velq_runtimescripts::velq_compiler_src()};
}

}  // namespace embedded_scripts
