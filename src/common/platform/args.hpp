// The program's command-line arguments as UTF-8 text (Windows reads the wide
// command line; POSIX takes argv as it is).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

std::vector<std::string> program_args(int argc, char** argv);

// The file the running program was started from, as the system knows it;
// nullopt when the system does not tell.
std::optional<std::string> executable_path();

}  // namespace platform
