/*
 * Adds the distribution's components to the process-wide registry by calling each module's
 * register_ in turn. The registry refuses a name it already holds, so the whole list can run only
 * once per process.
 */
#include "installer/components/distribution_components.hpp"

#include "installer/components/file_carrying_components.hpp"
#include "installer/components/velq_component_ocamlcompiler_network.hpp"
#include "installer/components/velq_component_offline_desktop_full.hpp"
#include "installer/components/velq_component_offline_opamshim.hpp"
#include "installer/components/velq_component_offline_unixutils.hpp"

namespace velq_components {

void register_distribution_components() {
  // Order here does not follow dependencies: ocamlcompiler-common goes in ahead of
  // staging-ocamlrun, which it depends on.
  velq_component_ocamlcompiler_common::register_();
  velq_component_ocamlcompiler_network::register_();
  velq_component_offline_desktop_full::register_();
  velq_component_offline_opamshim::register_();
  velq_component_offline_unixutils::register_();
  velq_component_staging_desktop_full::register_();
  velq_component_staging_velqconfdir::register_();
  velq_component_staging_ocamlrun::register_();
  velq_component_staging_opam32::register_();
  velq_component_staging_opam64::register_();
  velq_component_staging_unixutils::register_();
  velq_component_staging_withvelq::register_();
}

}  // namespace velq_components
