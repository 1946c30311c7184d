/*
 * Refuses a component name at its first character outside the permitted set, quoting the whole
 * name.
 */
#include "installer/register/validate.hpp"

namespace velq_install_register::validate {

base::Result<void> validate(const velq_install_api::Component& component) {
  for (const char c : component.component_name) {
    // Explicit ranges keep the test independent of locale and refuse bytes beyond ASCII.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok)
      return base::fail(
          "[19c415af]: The component_name must be alphanumeric with only dashes (-) allowed. "
          "Instead the component name was: " +
          component.component_name);
  }
  return {};
}

}  // namespace velq_install_register::validate
