// The process-wide table of installation components: registration with
// name checks, dependency validation, and evaluation of a step on the
// selected components in dependency order.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "installer/api/component.hpp"
#include "installer/api/forward_progress.hpp"
#include "installer/register/register_types.hpp"

namespace velq_install_register::registry {

using velq_install_api::Component;
namespace fp = velq_install_api::forward_progress;

class t {
 public:
  // Registered components in registration order; references stay valid
  // until reset.
  const std::deque<Component>& components() const { return components_; }
  const Component* find(std::string_view name) const;

  void add(Component component);
  void clear();

 private:
  std::deque<Component> components_;
  std::map<std::string, std::size_t, std::less<>> index_;
};

// The process-wide registry, empty at start.
t& get();
// Empties the process-wide registry.
void reset();

// Checks the name and refuses duplicates. A refusal is written unstyled to
// standard error and ends the process with 21, or, in raise mode, throws
// std::invalid_argument carrying the message.
void add_component(t& registry, Component component, bool raise_instead_of_exit = false);

// Every dependency of the phase must name a registered component; the first
// one that does not is refused like add_component's errors.
void validate(const t& registry, register_types::phase phase, bool raise_instead_of_exit = false);

// The selected components in the phase's evaluation order: dependencies
// first for installation, dependants first for uninstallation. A dependency
// cycle is reported through `log` (id 2b217eea) and gives Stop
// Exit_unrecoverable_failure.
fp::t<std::vector<const Component*>> ordered_components(
    const t& registry, const register_types::component_selector& selector,
    register_types::phase phase, const fp::fatallog& log);

// The names in the stable dependency order, or the names left over on a
// cycle (first false).
std::pair<bool, std::vector<std::string>> topological_order(const t& registry,
                                                            register_types::phase phase);

template <class T>
struct Step_value;
template <class T>
struct Step_value<fp::t<T>> {
  using type = T;
};
template <class Step>
using step_value_t = typename Step_value<std::invoke_result_t<Step, const Component&>>::type;

// step(component) on each component in order while the outcome is Proceed;
// the values in the order the steps ran, with the log of the last step.
template <class Step>
fp::t<std::vector<step_value_t<Step>>> evaluate_components(
    Step&& step, const fp::fatallog& log, const std::vector<const Component*>& components) {
  using V = step_value_t<Step>;
  std::vector<V> values;
  fp::fatallog current = log;
  for (const Component* component : components) {
    auto outcome = step(*component);
    if (auto* p = std::get_if<fp::Proceed<V>>(&outcome)) {
      values.push_back(std::move(p->value));
      current = p->log;
    } else if (auto* s = std::get_if<fp::Stop>(&outcome)) {
      return *s;
    } else {
      return fp::Completed{};
    }
  }
  return fp::Proceed<std::vector<V>>{std::move(values), current};
}

template <class Step>
fp::t<std::vector<step_value_t<Step>>> eval_in_phase(
    const t& registry, const register_types::component_selector& selector,
    register_types::phase phase, Step&& step, const fp::fatallog& log) {
  auto ordered = ordered_components(registry, selector, phase, log);
  if (auto* s = std::get_if<fp::Stop>(&ordered)) return *s;
  auto& components = std::get<fp::Proceed<std::vector<const Component*>>>(ordered).value;
  return evaluate_components(std::forward<Step>(step), log, components);
}

template <class Step>
fp::t<std::vector<step_value_t<Step>>> install_eval(
    const t& registry, const register_types::component_selector& selector, Step&& step,
    const fp::fatallog& log) {
  return eval_in_phase(registry, selector, register_types::phase::Install_phase,
                       std::forward<Step>(step), log);
}

template <class Step>
fp::t<std::vector<step_value_t<Step>>> uninstall_eval(
    const t& registry, const register_types::component_selector& selector, Step&& step,
    const fp::fatallog& log) {
  return eval_in_phase(registry, selector, register_types::phase::Uninstall_phase,
                       std::forward<Step>(step), log);
}

}  // namespace velq_install_register::registry
