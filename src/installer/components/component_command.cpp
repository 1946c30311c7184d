/*
 * Wraps a component's action as a subcommand builder that is called later with a name, log and
 * context term, and hands finished components to the process's single registry.
 */
#include "installer/components/component_command.hpp"

#include <utility>

#include "installer/register/registry.hpp"

namespace velq_components {

namespace api = velq_install_api;
namespace fp = api::forward_progress;

api::Subcommand_builder action_subcommand(std::string doc, Action action) {
  // The lambda owns doc and action because it outlives this call, and copies them on each use so
  // that it can be called again.
  return [doc = std::move(doc), action = std::move(action)](
             const std::string&, const std::string& subcommand_name, const fp::fatallog& log,
             const cli::Term<api::context::t>& ctx_t) -> fp::t<api::Command> {
    cli::Cmd_info info;
    info.name = subcommand_name;
    info.doc = doc;
    info.sdocs = std::string(api::common_options_section);
    return fp::Proceed<api::Command>{api::Command(std::move(info), cli::app(action, ctx_t)), log};
  };
}

void register_component(api::Component component) {
  auto& registry = velq_install_register::registry::get();
  velq_install_register::registry::add_component(registry, std::move(component));
}

}  // namespace velq_components
