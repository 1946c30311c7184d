// The environment's messages, the same on every host.
#include "common/platform/env.hpp"

#include <fmt/format.h>

namespace platform::env {

base::Error undefined(std::string_view name) {
  return base::Error{fmt::format("environment variable {}: undefined", name)};
}

}  // namespace platform::env
