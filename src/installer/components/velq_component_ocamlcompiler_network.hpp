// "ocamlcompiler-network": sets up the OCaml compiler in the user's profile
// on Windows, and removes it, with the staged programs of
// "ocamlcompiler-common"; on every other operating system both directions
// do nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "installer/api/context.hpp"

namespace velq_component_ocamlcompiler_network {

struct Important_paths {
  std::string tmp;
  std::string velqdir;
  std::string scriptsdir;
};
// Evaluated in field order.
Important_paths get_important_paths(const velq_install_api::context::t& ctx);

// The staged programs' commands, log arguments last; none for an ABI that
// is not a Windows one (nothing is evaluated then).
std::optional<std::vector<std::string>> install_command(const velq_install_api::context::t& ctx);
std::optional<std::vector<std::string>> uninstall_command(const velq_install_api::context::t& ctx);

void execute_install_user(const velq_install_api::context::t& ctx);
void execute_uninstall_user(const velq_install_api::context::t& ctx);
void register_();

}  // namespace velq_component_ocamlcompiler_network
