// File times.
#pragma once

#include <string_view>

#include "common/base/result.hpp"

namespace platform::file_times {

// Sets the access and modification times of an existing file to now.
base::Result<void> set_to_now(std::string_view path);

}  // namespace platform::file_times
