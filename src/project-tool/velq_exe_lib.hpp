// The command line of velq: the group with its `version` and `init`
// commands, the set-up that `init` runs before its work, and the conversion
// of a command's result into the command-line outcome.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/env_map.hpp"
#include "base/result.hpp"
#include "cli/cli.hpp"
#include "log/log.hpp"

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

// The log level that VELQ_BUILD_TRACE and VELQ_BUILD_TRACE_LEVEL (nullopt
// when unset) ask for, and the parse error of the level when it had one.
struct Trace_level {
  logs::Level level = logs::Level::warning;
  std::optional<std::string> level_error;
};
Trace_level trace_level(const std::optional<std::string>& trace,
                        const std::optional<std::string>& trace_level_value);

// The environment as debug lines: "Environment:" and then NAME=VALUE per
// variable, values of variables named like credentials replaced.
std::string environment_dump(const base::EnvMap& env);

}  // namespace velq_exe_lib
