// The launcher's names for the platform's environment seam: the process
// environment when it runs, an in-memory one in the tests of the steps that
// rewrite variables.
#pragma once

#include "common/platform/env.hpp"

namespace with_velq {

using platform::env::Env;
using platform::env::get_required;
using platform::env::Map_env;
using platform::env::process_env;
using platform::env::set_or_remove;

}  // namespace with_velq
