// Known folders of the platform.
#pragma once

#include <string>

#include "common/base/result.hpp"

namespace platform::known_folder {

// The ProgramData folder. Windows asks the shell for the known folder; POSIX
// has no such service and uses the ProgramData environment variable when it
// is set and not empty, failing otherwise.
base::Result<std::string> program_data();

}  // namespace platform::known_folder
