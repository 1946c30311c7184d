/*
 * Keeps the registered components and works out the order in which an operation visits them.
 * add_component checks and stores components, validate confirms that the dependencies of one
 * direction are registered, and ordered_components sorts, filters and, for uninstalling, reverses
 * them. Registration and validation errors end the process or throw, as the caller chooses, while
 * a cycle found during ordering is returned as a Stop value.
 */
#include "installer/register/registry.hpp"

#include <algorithm>
#include <cstdio>
#include <set>
#include <stdexcept>

#include "common/base/exit_codes.hpp"
#include "common/base/ocaml_escape.hpp"
#include "common/base/pretty.hpp"
#include "common/log/log.hpp"
#include "common/startup/startup.hpp"
#include "installer/register/validate.hpp"

namespace velq_install_register::registry {

namespace {

using register_types::phase;

// Returns a reference into the component, so the component must outlive its use.
const std::vector<std::string>& depends_on(const Component& component, phase p) {
  return p == phase::Install_phase ? component.install_depends_on : component.uninstall_depends_on;
}

// Registry errors are plain lines: no styling, no logger.
[[noreturn]] void refuse(const std::string& message, bool raise_instead_of_exit) {
  if (raise_instead_of_exit) throw std::invalid_argument(message);
  // Flushing stdout first keeps earlier output ahead of the error when both streams go to the same
  // place.
  std::fflush(stdout);
  std::fputs((message + "\n").c_str(), stderr);
  std::fflush(stderr);
  startup::exit(exit_codes::unrecoverable_failure);
}

std::string missing_dependency_message(const std::string& c, const std::string& d) {
  return "FATAL [14b63c08]. The component '" + c + "' declares a dependency on '" + d +
         "' but that component is not available. Check the following in order: 1) Has "
         "`velq-component-" +
         d + "` been added as an Opam (or findlib) dependency? 2) Does `velq-component-" + d +
         "` call [Registry.add_component] using [component_name=" + base::ocaml_quoted(d) +
         "]? 3) Is there a `META.velq-component-" + c +
         ".template` with either an `install_depends_on` or `uninstall_depends_on` space "
         "separated option that includes `" +
         d + "`?";
}

// Names a, b and c give "a->b->c", with a possible line break after each arrow. The names are
// joined in the order given, which is node order from topological_order.
std::string cycle_message(const std::vector<std::string>& names) {
  base::Pretty p;
  p.open(base::Pretty::Box::hov).text("There is a circular dependency chain: ");
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i + 1 < names.size())
      p.text(names[i] + "->").brk();
    else
      p.text(names[i]);
  }
  return p.close().finish();
}

// Each name brings its own leading newline, so an empty list adds nothing after the colon in the
// debug message.
std::string dependency_lines(const std::vector<std::string>& names) {
  std::string lines;
  for (const std::string& name : names) lines += "\n" + name;
  return lines;
}

}  // namespace

// The pointer refers to the registry's own storage and must not be used after clear().
const Component* t::find(std::string_view name) const {
  const auto it = index_.find(name);
  return it == index_.end() ? nullptr : &components_[it->second];
}

void t::add(Component component) {
  // The index entry comes first: size() is then the position the component is about to take, and
  // its name is still there to read before the move. emplace keeps an existing entry, so a
  // duplicate would be stored but never found; add_component rules that out beforehand.
  index_.emplace(component.component_name, components_.size());
  components_.push_back(std::move(component));
}

void t::clear() {
  components_.clear();
  index_.clear();
}

// The local static is built on the first call, so registration works however early it happens.
t& get() {
  static t registry;
  return registry;
}

void reset() { get().clear(); }

// A component must be valid in itself before its name is looked up. refuse does not return, so a
// rejected component never reaches the registry.
void add_component(t& registry, Component component, bool raise_instead_of_exit) {
  if (auto valid = validate::validate(component); !valid)
    refuse("FATAL [7c039d7e]. " + valid.error().message, raise_instead_of_exit);
  if (registry.find(component.component_name))
    refuse("FATAL [debe504f]. The component named '" + component.component_name +
               "' has already been added to the registry",
           raise_instead_of_exit);
  // Logged before the move below, which would leave the name and the lists unusable.
  logs::debug(
      "Adding component '{}' to the registry with installation dependencies:{}\nand "
      "uninstallation dependencies:{}",
      component.component_name, dependency_lines(component.install_depends_on),
      dependency_lines(component.uninstall_depends_on));
  registry.add(std::move(component));
}

// Checks one direction only and stops at the first missing dependency, in registration order.
void validate(const t& registry, phase p, bool raise_instead_of_exit) {
  for (const Component& component : registry.components())
    for (const std::string& dependency : depends_on(component, p))
      if (!registry.find(dependency))
        refuse(missing_dependency_message(component.component_name, dependency),
               raise_instead_of_exit);
}

// Repeatedly places nodes whose dependencies are all placed. The result is true with every name,
// dependencies first, or false with the names that could not be placed: those on a cycle and those
// that depend on one.
std::pair<bool, std::vector<std::string>> topological_order(const t& registry, phase p) {
  // Nodes: registered names in registration order, then names met only as
  // dependencies, in the order first met.
  std::vector<std::string> nodes;
  std::map<std::string, std::size_t, std::less<>> node_index;
  // Returns the number of a name, giving it the next free one on first sight, so that node_index
  // always matches the position in nodes.
  const auto node_of = [&](const std::string& name) {
    const auto [it, added] = node_index.emplace(name, nodes.size());
    if (added) nodes.push_back(name);
    return it->second;
  };
  for (const Component& component : registry.components()) node_of(component.component_name);
  for (const Component& component : registry.components())
    for (const std::string& dependency : depends_on(component, p)) node_of(dependency);
  // Sets count a dependency listed twice just once. A component that depends on itself keeps a
  // pending count that never reaches zero and is reported as a cycle.
  std::vector<std::set<std::size_t>> dependencies(nodes.size());
  for (const Component& component : registry.components())
    for (const std::string& dependency : depends_on(component, p))
      dependencies[node_of(component.component_name)].insert(node_of(dependency));

  // If a needs b and c, and b needs c, the counts for a, b, c start at 2, 1, 0. Placing c lowers
  // them to 1 and 0, placing b frees a, and the order is c, b, a.
  std::vector<std::size_t> pending(nodes.size());
  std::vector<std::vector<std::size_t>> dependants(nodes.size());
  for (std::size_t node = 0; node < nodes.size(); ++node) {
    pending[node] = dependencies[node].size();
    for (const std::size_t d : dependencies[node]) dependants[d].push_back(node);
  }

  std::deque<std::size_t> queue;
  // Seeding in node order makes the result repeatable: nodes that are ready together keep their
  // registration order.
  for (std::size_t node = 0; node < nodes.size(); ++node)
    if (pending[node] == 0) queue.push_back(node);
  std::vector<std::string> sorted;
  std::vector<bool> placed(nodes.size(), false);
  while (!queue.empty()) {
    const std::size_t node = queue.front();
    queue.pop_front();
    placed[node] = true;
    sorted.push_back(nodes[node]);
    for (const std::size_t dependant : dependants[node])
      if (--pending[dependant] == 0) queue.push_back(dependant);
  }
  if (sorted.size() == nodes.size()) return {true, sorted};
  std::vector<std::string> left;
  for (std::size_t node = 0; node < nodes.size(); ++node)
    if (!placed[node]) left.push_back(nodes[node]);
  return {false, left};
}

fp::t<std::vector<const Component*>> ordered_components(
    const t& registry, const register_types::component_selector& selector, phase p,
    const fp::fatallog& log) {
  const auto [acyclic, names] = topological_order(registry, p);
  if (!acyclic) {
    log("2b217eea", cycle_message(names));
    return fp::Stop{fp::Exit_code::Exit_unrecoverable_failure};
  }
  std::vector<const Component*> sorted;
  // The order may hold names met only as dependencies; those have no component and are dropped
  // here.
  for (const std::string& name : names)
    if (const Component* component = registry.find(name)) sorted.push_back(component);

  if (const auto* named = std::get_if<register_types::Named_components>(&selector)) {
    std::set<std::string, std::less<>> visited;
    // Collects the named components and all they depend on. The lambda receives itself as an
    // argument because it cannot refer to its own name while being initialised. The visited test
    // means a dependency shared by two components is followed only once.
    const auto visit = [&](const auto& self, const std::string& name) -> void {
      const Component* component = registry.find(name);
      if (!component || visited.contains(name)) return;
      visited.insert(name);
      for (const std::string& dependency : depends_on(*component, p)) self(self, dependency);
    };
    for (const std::string& name : named->names) visit(visit, name);
    // Filtering the sorted list, rather than using the order of the visits, keeps dependencies
    // ahead of their dependants.
    std::erase_if(sorted, [&](const Component* c) { return !visited.contains(c->component_name); });
  }
  // Uninstalling goes from dependants to dependencies, so a component is removed while what it
  // needs is still there: c, b, a becomes a, b, c.
  if (p == phase::Uninstall_phase) std::reverse(sorted.begin(), sorted.end());
  return fp::Proceed<std::vector<const Component*>>{std::move(sorted), log};
}

}  // namespace velq_install_register::registry
