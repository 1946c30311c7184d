// Path templates: text in which variables are written between "%{" and "}%",
// expanded for one component at a time ("%{prefix}%/bin",
// "%{staging-ocamlrun:share-abi}%/bin/ocamlrun").
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/base/path.hpp"
#include "installer/api/abi_v2.hpp"
#include "installer/api/forward_progress.hpp"
#include "installer/register/register_types.hpp"
#include "installer/register/registry.hpp"
#include "installer/runner/path_location.hpp"

namespace velq_install_runner::path_eval {

namespace fp = velq_install_api::forward_progress;
using Variables = std::vector<std::pair<std::string, std::string>>;
using velq_install_register::register_types::phase;

// "FATAL [<id>]. <message>" as an error-level log line followed by one empty
// line; the fatal logger of every progress this module proceeds with.
void patheval_fatal_log(std::string_view id, std::string_view message);

// What every component of one installer run shares.
struct Global_context {
  // ("components:all", every registered name in the phase's order).
  Variables global_vars;
  Variables global_pathonly_vars;
  // Where interpreters create their private temporary directories.
  std::string tmp_dir;
  const velq_install_register::registry::t* registry = nullptr;

  static fp::t<Global_context> create(const velq_install_register::registry::t& registry, phase p);
};

// One component's variables.
struct Interpreter {
  Variables text_variables;
  Variables path_variables;
  base::PathStyle style = base::host_style;

  // Makes the private "path_eval_XXXXXX" directory (mode 0700, removed when
  // the program exits) under the context's tmp_dir; a failure is logged
  // with id 3f537898 and gives Stop Exit_transient_failure.
  static fp::t<Interpreter> create(const Global_context& context, phase p,
                                   std::string_view component_name,
                                   velq_install_api::Abi_v2 target_abi,
                                   const path_location::staging_files_source_t& source,
                                   std::string_view prefix, std::string_view archive,
                                   base::PathStyle style = base::host_style);

  // Without global variables and dependencies; the private directory goes
  // under the default temporary directory.
  static fp::t<Interpreter> create_minimal(std::string_view component_name,
                                           velq_install_api::Abi_v2 target_abi,
                                           const path_location::staging_files_source_t& source,
                                           std::string_view prefix, std::string_view archive,
                                           base::PathStyle style = base::host_style);

  // Expands the text variables. An expression left unresolved on the first
  // line throws std::runtime_error naming it and the visible variables.
  std::string eval(std::string_view text) const;
  // Expands the path variables and parses the result as a path (throws
  // std::runtime_error when it is none).
  std::string path_eval(std::string_view text) const;
};

// Exposed for tests: the expansion itself.
std::string expand(const Variables& variables, std::string_view text);

namespace Private {
const Variables& global_vars();
// An interpreter for "component_under_test" that also sees "ocamlrun".
fp::t<Interpreter> mock_interpreter();
}  // namespace Private

}  // namespace velq_install_runner::path_eval
