// The process environment: read, change, and take a whole snapshot. Names are
// case-insensitive on Windows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/base/env_map.hpp"
#include "common/base/result.hpp"

namespace platform::env {

// None when unset; Some("") when set to the empty string.
std::optional<std::string> get(std::string_view name);
// Setting "" keeps the variable, with an empty value.
base::Result<void> set(std::string_view name, std::string_view value);
base::Result<void> unset(std::string_view name);
// Every variable in the platform's order.
base::EnvMap snapshot();

// Formats the platform's "environment variable %s: undefined" error.
base::Error undefined(std::string_view name);

}  // namespace platform::env
