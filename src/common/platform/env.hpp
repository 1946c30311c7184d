// The process environment: read, change, and take a whole snapshot. Names are
// case-insensitive on Windows.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Applies the changes in order, a later change of a name winning, in one
// replacement of the whole environment: the time grows with the sizes of
// the environment and of the list, where one set per change would scan the
// environment each time. Nothing changes when a name or value is refused.
base::Result<void> apply(const std::vector<base::EnvChange>& changes);

// Formats the platform's "environment variable %s: undefined" error.
base::Error undefined(std::string_view name);

namespace detail {
// Refuses a name that the system would cut or read as another variable
// (empty, holding '=' or a NUL byte).
base::Result<void> check_name(std::string_view name);
// Refuses the first change whose name or value the system would not keep
// as given.
base::Result<void> check_changes(const std::vector<base::EnvChange>& changes);
}  // namespace detail

}  // namespace platform::env
