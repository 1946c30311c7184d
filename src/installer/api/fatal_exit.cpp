/*
 * Writes the report before leaving, because startup::exit does not come back to this function.
 */
#include "installer/api/fatal_exit.hpp"

#include "common/startup/startup.hpp"

namespace velq_install_api {

void fatal_exit(std::string_view id, std::string_view message, forward_progress::Exit_code code) {
  forward_progress::stderr_fatallog(id, message);
  startup::exit(forward_progress::exit_code::to_int_exitcode(code));
}

}  // namespace velq_install_api
