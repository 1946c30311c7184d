// The debug trace of the runtime programs: the log level that
// VELQ_BUILD_TRACE and VELQ_BUILD_TRACE_LEVEL ask for, and the environment
// as it is shown at debug level.
#pragma once

#include <optional>
#include <string>

#include "common/base/env_map.hpp"
#include "common/log/log.hpp"

namespace velq_trace {

// The level, and the error line to log when VELQ_BUILD_TRACE_LEVEL had to be
// read and did not parse (the level then counts as 0).
struct Trace_level {
  logs::Level level = logs::Level::warning;
  std::optional<std::string> parse_error;
};

// Info for VELQ_BUILD_TRACE exactly "ON" (Debug when VELQ_BUILD_TRACE_LEVEL
// is 2 or more), Warning otherwise; nullopt stands for an unset variable.
Trace_level trace_level(const std::optional<std::string>& trace,
                        const std::optional<std::string>& trace_level_text);

// "Environment:" and then NAME=VALUE per variable, one a line. The values of
// variables named like credentials are replaced: the debug trace often ends
// up in CI logs.
std::string environment_dump(const base::EnvMap& env);

}  // namespace velq_trace
