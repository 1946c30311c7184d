// The description of the user's system that the system initialisation and
// the switch creation work from: installation, extracted scripts, MSYS2,
// opam and OCaml compiler locations, and the target ABI.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/result.hpp"
#include "runtime/lib/velq_context.hpp"

namespace opam_context {

// Where an installed compiler was found: the OCaml home (the parent of the
// bin directory, or its grandparent when that parent is a "usr") and the bin
// directory that holds ocamlc.
struct Ocaml_install {
  std::string home;
  std::string bin_dir;
};

struct SystemConfig {
  std::string velqhome_dir;
  std::string scripts_dir;
  std::vector<std::string> env_exe_wrapper;
  std::string target_abi;
  std::optional<std::string> msys2_dir;
  std::string opam_home;
  std::string ocaml_compiler_version;
  std::optional<std::string> ocaml_home;

  // The OCaml home holding bin/ocamlc below the installation home, in
  // directory form; none when no compiler is installed yet.
  static base::Result<std::optional<std::string>> find_ocaml_home(
      velq_context::Context& context = velq_context::process_context());
  // Builds the record for the scripts extracted into `scripts_dir`. The first
  // error ends it: the compiler version file, env.exe, the MSYS2 directory
  // (required only for a target with an MSYS2 flavour), the installation
  // home, then opam in the installation home's bin.
  static base::Result<SystemConfig> create(
      std::string_view scripts_dir,
      velq_context::Context& context = velq_context::process_context());
};

// find_ocaml_home with the bin directory the compiler was found in.
base::Result<std::optional<Ocaml_install>> locate_ocaml_install(velq_context::Context& context);

// The compiler tree's version file, relative to the scripts directory.
inline constexpr std::string_view ocaml_version_file = "vendor/velq-compiler/src/version.ocaml.txt";

}  // namespace opam_context
