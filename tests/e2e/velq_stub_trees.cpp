// The trees of the test build of velq: the stand-in scripts of
// tests/fixtures/velq/scripts with the real compiler tree. Setting
// VELQ_TEST_THROW makes the extraction throw, to show how an exception that
// escapes a command ends the program.
#include <stdexcept>

#include "common/platform/env.hpp"
#include "project-tool/embedded_scripts.hpp"
#include "runtime/embedded/velq_runtimescripts.hpp"

namespace velq_test {
const embedded_tree::Embedded_tree& stub_scripts();
}

namespace embedded_scripts {

Trees trees() {
  if (platform::env::get("VELQ_TEST_THROW"))
    throw std::runtime_error("stand-in trees asked to throw");
  return {velq_test::stub_scripts(), velq_runtimescripts::velq_compiler_src()};
}

}  // namespace embedded_scripts
