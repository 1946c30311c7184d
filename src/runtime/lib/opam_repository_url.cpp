// The address of the central opam repository new opam roots are made from.
#include <fmt/format.h>

#include "runtime/lib/init_system.hpp"
#include "runtime/lib/velq_config.hpp"

namespace init_system {

std::string opam_repository_url() {
  return fmt::format("git+https://{}/ocaml/opam-repository.git#{}",
                     velq_config::ocaml_opam_repository_host,
                     velq_config::ocaml_opam_repository_gitref);
}

}  // namespace init_system
