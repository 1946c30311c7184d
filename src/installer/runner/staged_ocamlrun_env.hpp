// The environment a staged bytecode interpreter runs its program in: the one
// recipe shared by every caller that starts the installer archive's own
// ocamlrun (the setup and uninstall entries, the components' staged
// programs).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/base/env_map.hpp"
#include "installer/api/abi_v2.hpp"

namespace velq_install_runner::staged_ocamlrun_env {

// True when the map has no entry for the name or its value is empty.
bool is_not_defined(std::string_view name, const base::EnvMap& env);

struct Taken_path {
  // The inherited search path: the value of PATH when it is not empty, else
  // the value of Path when it is not empty, else none.
  std::optional<std::string> search_path;
  // The map without PATH and Path. A Windows map (names without case) loses
  // every spelling of the name, so the child never sees two.
  base::EnvMap env;
};
Taken_path get_and_remove_path(base::EnvMap env);

// The interpreter library's directory of C stub libraries.
std::string stublibs_dir(std::string_view lib_ocaml, base::PathStyle style = base::host_style);

// The child environment for a staged interpreter whose library directory is
// `lib_ocaml`, built from `env` (the caller's own environment):
//   1. the search path is taken out (get_and_remove_path);
//   2. OCAMLRUNPARAM becomes "b" when it is unset or empty;
//   3. OCAMLLIB is `lib_ocaml`, whatever it held;
//   4. Windows ABIs: PATH is the stub-library directory, then ";" and the
//      search path when there is one. Darwin ABIs: DYLD_FALLBACK_LIBRARY_PATH,
//      the others: LD_LIBRARY_PATH, set to the stub-library directory alone;
//      for these the search path goes back into PATH unchanged, so that the
//      staged program can still start the tools it finds there.
// Every other variable passes unchanged.
base::EnvMap staged_ocamlrun_environment(base::EnvMap env, velq_install_api::Abi_v2 target_abi,
                                         std::string_view lib_ocaml,
                                         base::PathStyle style = base::host_style);

}  // namespace velq_install_runner::staged_ocamlrun_env
