// The twelve components of the distribution, registered in the fixed order
// both runners use before anything else happens.
#pragma once

namespace velq_components {

// Registers the components into the process-wide registry, in the order
// ocamlcompiler-common, ocamlcompiler-network, offline-desktop-full,
// offline-opamshim, offline-unixutils, staging-desktop-full,
// staging-velqconfdir, staging-ocamlrun, staging-opam32, staging-opam64,
// staging-unixutils, staging-withvelq. Called twice in one process, the
// second call ends it with the duplicate-name fatal line (21).
void register_distribution_components();

}  // namespace velq_components
