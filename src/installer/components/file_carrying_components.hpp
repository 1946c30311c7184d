// The eight components that only carry files: they exist in the registry so
// that their staging directories are found and their "share-abi" and
// "share-generic" path variables reach the components that depend on them.
// Their commands only build the installation context.
//
// `register` is a keyword here: every component module spells its
// registration function `register_`.
#pragma once

#include "installer/api/abi_v2.hpp"

namespace velq_component_staging_withvelq {
void register_();
}
namespace velq_component_staging_unixutils {
void register_();
}
namespace velq_component_staging_opam64 {
void register_();
}
namespace velq_component_staging_opam32 {
void register_();
}
namespace velq_component_staging_ocamlrun {
void register_();
}
namespace velq_component_staging_velqconfdir {
void register_();
}
namespace velq_component_staging_desktop_full {
void register_();
}
namespace velq_component_ocamlcompiler_common {
// Ignores its argument: the component needs no administrator rights.
bool needs_install_admin(velq_install_api::Abi_v2 abi);
void register_();
}  // namespace velq_component_ocamlcompiler_common
