// Paths removed when the process exits normally (std::exit or a return from
// main): the owner's temporary files and directories.
#pragma once

#include <string>
#include <string_view>

namespace platform::cleanup {

void remove_at_exit(std::string_view path);
// Forgets a path that its owner removed already.
void forget(std::string_view path);

}  // namespace platform::cleanup
