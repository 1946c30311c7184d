// POSIX terminals take the bytes as they are: there is no code page to
// switch.
#include "common/platform/console.hpp"

namespace platform::console {

void use_utf8_output() {}

}  // namespace platform::console
