// The console output code page: switched to UTF-8 (65001) on Windows 10 and
// later for the life of the process and restored at exit. No-op elsewhere.
#pragma once

namespace platform::console {

void use_utf8_output();

}  // namespace platform::console
