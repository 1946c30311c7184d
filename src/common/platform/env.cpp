// The environment's messages and checks, the same on every host.
#include "common/platform/env.hpp"

#include <fmt/format.h>

namespace platform::env {

base::Error undefined(std::string_view name) {
  return base::Error{fmt::format("environment variable {}: undefined", name)};
}

namespace detail {

// The environment stores NAME=value strings, so a variable named "A=B" with value "c" would read
// back as A holding "B=c".
base::Result<void> check_name(std::string_view name) {
  if (name.empty()) return base::fail("environment variable name is empty");
  if (name.find('=') != std::string_view::npos || name.find('\0') != std::string_view::npos)
    return base::failf("environment variable name {:?} holds '=' or a NUL byte", name);
  return {};
}

// Only looks, and stops at the first bad change, so a caller that runs it first can refuse a whole
// list before altering anything. A change without a value has just its name checked.
base::Result<void> check_changes(const std::vector<base::EnvChange>& changes) {
  for (const auto& change : changes) {
    VELQ_CHECK(check_name(change.name));
    if (change.value && change.value->find('\0') != std::string::npos)
      return base::failf("environment variable {}: the value holds a NUL byte", change.name);
  }
  return {};
}

}  // namespace detail

}  // namespace platform::env
