// The DOS 8.3 short form of an existing path (Windows); the path unchanged on
// POSIX.
#pragma once

#include <string>
#include <string_view>

#include "common/base/result.hpp"

namespace platform {

base::Result<std::string> short_path(std::string_view path);

}  // namespace platform
