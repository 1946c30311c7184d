// The launcher's main sequence: nesting guard, logging, installation
// context, the environment steps in their fixed order, the child command,
// and the launcher's end with the child's exit code.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/result.hpp"
#include "common/log/log.hpp"
#include "runtime/lib/velq_trace.hpp"

namespace with_velq {

// Error when nested; otherwise what the trace variables ask for.
velq_trace::Trace_level trace_level(bool nested, const std::optional<std::string>& trace,
                                    const std::optional<std::string>& trace_level_text);

// VELQ_TARGET_PLATFORM_OVERRIDE when set (even empty), else the built-in name.
std::string choose_target_abi(std::string_view builtin,
                              const std::optional<std::string>& override_abi);

// The whole sequence. It ends the process with the child's exit code (128 +
// signal when the child was killed) and returns only with an error.
base::Result<void> main_with_result(const std::vector<std::string>& argv,
                                    std::string_view crossplatfuncs);

}  // namespace with_velq
