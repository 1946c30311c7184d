// What the twelve components share: the subcommand builder of a component
// that does its own work, and registration in the process-wide registry.
#pragma once

#include <functional>
#include <string>

#include "installer/api/component.hpp"
#include "installer/api/context.hpp"

namespace velq_components {

using Action = std::function<void(const velq_install_api::context::t&)>;

// A builder whose command carries the runner's command name, `doc` and the
// "COMMON OPTIONS" section, and whose action applies `action` to the
// context that the runner's context term yields.
velq_install_api::Subcommand_builder action_subcommand(std::string doc, Action action);

// Adds the component to the process-wide registry; a bad or duplicate name
// ends the process with 21 after the registry's fatal line.
void register_component(velq_install_api::Component component);

}  // namespace velq_components
