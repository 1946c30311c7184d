// Reading the settings of the compiled stand-ins from their environment.
#pragma once

#include <charconv>
#include <string>
#include <string_view>

#include "common/base/result.hpp"
#include "common/platform/env.hpp"

namespace stand_in {

// The number in the environment variable, `otherwise` when it is unset.
inline base::Result<int> env_number(std::string_view variable, int otherwise) {
  auto text = platform::env::get(variable);
  if (!text) return otherwise;
  int n = 0;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), n);
  if (error != std::errc() || end != text->data() + text->size())
    return base::failf("{} is not a number: {}", variable, *text);
  return n;
}

}  // namespace stand_in
