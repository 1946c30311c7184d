// What a component's action receives: template evaluation, the target ABI
// and the logging settings to hand on to child programs.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "installer/api/abi_v2.hpp"
#include "installer/api/log_config.hpp"

namespace velq_install_api::context {

struct t {
  // Expands a template's path variables ("%{prefix}%/bin") and parses the
  // result as a path; throws std::runtime_error on an unresolved expression
  // or an invalid path.
  std::function<std::string(std::string_view)> path_eval;
  // Expands every variable of a text template; throws like path_eval.
  std::function<std::string(std::string_view)> eval;
  Abi_v2 target_abi = Abi_v2::Windows_x86_64;
  log_config::t log_config;
};

}  // namespace velq_install_api::context
