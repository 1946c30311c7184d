// The command line of velq: the group with its `version` and `init`
// commands, the set-up that `init` runs before its work, and the conversion
// of a command's result into the command-line outcome.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/env_map.hpp"
#include "common/base/result.hpp"
#include "common/cli/cli.hpp"
#include "common/log/log.hpp"

namespace velq_exe_lib {

// Terminal styling, the log reporter and level, the MSYS2 variables, and the
// debug lines describing the environment.
base::Result<void> setup();

// Success, or a failure without usage text reading "FATAL: <message>" and a
// line feed.
cli::Ret<cli::Unit> rresult_to_term_result(const base::Result<void>& result);

cli::Term<bool> yes_t();
// The --dir value: an existing directory, as written; none when absent.
cli::Term<std::optional<std::string>> localdir_opt_t();
cli::Term<cli::Unit> version_t();
cli::Cmd_info version_info(std::string_view display_name);
cli::Term<cli::Unit> init_t();
cli::Cmd_info init_info();
// Without a command: the group's help.
cli::Term<cli::Unit> main_t();

// The group "velq" with `version` and `init`.
cli::Cmd<cli::Unit> main_cmd();

}  // namespace velq_exe_lib
