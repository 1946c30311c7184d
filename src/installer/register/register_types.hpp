// Which components an operation covers, and in which direction.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace velq_install_register::register_types {

struct Every_component {};
// The named components and, transitively, every registered component they
// depend on in the operation's direction; unregistered names are ignored.
struct Named_components {
  std::vector<std::string> names;
};
using component_selector = std::variant<Every_component, Named_components>;

// Install_phase follows install_depends_on, Uninstall_phase
// uninstall_depends_on.
enum class phase { Install_phase, Uninstall_phase };

}  // namespace velq_install_register::register_types
