// The rule for component names.
#pragma once

#include "common/base/result.hpp"
#include "installer/api/component.hpp"

namespace velq_install_register::validate {

// Only "a" to "z", "0" to "9" and "-"; the empty name passes.
base::Result<void> validate(const velq_install_api::Component& component);

}  // namespace velq_install_register::validate
