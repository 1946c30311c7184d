// What TERM says about styling, the same on every host.
#include "common/platform/terminal.hpp"

#include "common/platform/env.hpp"

namespace platform::terminal {

bool term_allows_styling(std::optional<std::string_view> term) {
  return term.has_value() && !term->empty() && *term != "dumb";
}

bool term_allows_styling() {
  auto term = env::get("TERM");
  if (!term) return false;
  return term_allows_styling(std::string_view(*term));
}

}  // namespace platform::terminal
