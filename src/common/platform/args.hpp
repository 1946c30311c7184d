// The program's command-line arguments as UTF-8 text (Windows reads the wide
// command line; POSIX takes argv as it is).
#pragma once

#include <string>
#include <vector>

namespace platform {

std::vector<std::string> program_args(int argc, char** argv);

}  // namespace platform
