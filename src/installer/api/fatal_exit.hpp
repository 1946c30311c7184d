// Reporting a fatal error on standard error and ending the process: the
// common end of the operations whose names end in "onerror_exit".
#pragma once

#include <string_view>

#include "installer/api/forward_progress.hpp"

namespace velq_install_api {

// stderr_fatallog(id, message), then the process ends with the code's exit
// code through the common exit path (at-exit clean-ups run).
[[noreturn]] void fatal_exit(
    std::string_view id, std::string_view message,
    forward_progress::Exit_code code = forward_progress::Exit_code::Exit_transient_failure);

}  // namespace velq_install_api
