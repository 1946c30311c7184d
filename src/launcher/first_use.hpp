// The system initialisation on the first use of a native tool: the Visual
// Studio cache, the system compiler, the opam root and the playground
// switch, each created only when missing.
#pragma once

#include <string_view>

#include "common/base/result.hpp"
#include "runtime/lib/init_system.hpp"

namespace cmdline {

// The launcher's options: the working directory is always deleted, and
// opam's sandbox is turned off only where opam has none to offer (Windows);
// elsewhere the user's opam root configuration is left as it is.
init_system::Init_options first_use_options(std::string_view built_os);

// Runs the initialisation in a fresh "velq-initsystem-wd-%s" directory; a
// script ended by a signal gives "Program interrupted".
base::Result<void> init_nativecode_system_if_necessary();

}  // namespace cmdline
