/*
 * Fills in and registers the components that only bring files. Seven of them differ in nothing but
 * their name and share one helper, while ocamlcompiler-common builds its own record because it
 * also has dependencies and an administrator check. Both ways end in register_component, which
 * takes over the finished record.
 */
#include "installer/components/file_carrying_components.hpp"

#include <string>
#include <utility>

#include "installer/components/component_command.hpp"

namespace {

using velq_install_api::Component;

// A component with every default and no dependencies.
void register_named(std::string name) {
  Component component;
  // The name is also the word used in path variables such as %{staging-opam64:share-abi}%, so a
  // change of spelling has to be made in those templates too.
  component.component_name = std::move(name);
  velq_components::register_component(std::move(component));
}

}  // namespace

namespace velq_component_staging_withvelq {
void register_() { register_named("staging-withvelq"); }
}  // namespace velq_component_staging_withvelq

namespace velq_component_staging_unixutils {
void register_() { register_named("staging-unixutils"); }
}  // namespace velq_component_staging_unixutils

namespace velq_component_staging_opam64 {
void register_() { register_named("staging-opam64"); }
}  // namespace velq_component_staging_opam64

namespace velq_component_staging_opam32 {
void register_() { register_named("staging-opam32"); }
}  // namespace velq_component_staging_opam32

namespace velq_component_staging_ocamlrun {
void register_() { register_named("staging-ocamlrun"); }
}  // namespace velq_component_staging_ocamlrun

namespace velq_component_staging_velqconfdir {
void register_() { register_named("staging-velqconfdir"); }
}  // namespace velq_component_staging_velqconfdir

namespace velq_component_staging_desktop_full {
void register_() { register_named("staging-desktop-full"); }
}  // namespace velq_component_staging_desktop_full

namespace velq_component_ocamlcompiler_common {

bool needs_install_admin(velq_install_api::Abi_v2) { return false; }

void register_() {
  Component component;
  component.component_name = "ocamlcompiler-common";
  // Each phase orders by its own list: staging-ocamlrun is installed before this component and
  // uninstalled after it.
  component.install_depends_on = {"staging-ocamlrun"};
  component.uninstall_depends_on = {"staging-ocamlrun"};
  // Replaces the default check, which the staging components keep.
  component.needs_install_admin = needs_install_admin;
  velq_components::register_component(std::move(component));
}

}  // namespace velq_component_ocamlcompiler_common
