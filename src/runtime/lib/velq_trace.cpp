/*
 * Works out the log level from two optional texts and renders an environment as text for the log.
 * The level text goes through the runtime library's integer parser, and a failure there is handed
 * back as a message beside the level. Values whose variable name contains a credential marker are
 * masked in the dump.
 */
#include "runtime/lib/velq_trace.hpp"

#include <string_view>

#include "common/base/strings.hpp"
#include "runtime/lib/velq_runtimelib.hpp"

namespace velq_trace {
namespace {

// Parts of variable names that mark a credential, matched without regard to
// case.
constexpr std::string_view credential_markers[] = {
    "TOKEN",      "SECRET",  "PASSWORD", "PASSWD",     "PASSPHRASE",
    "CREDENTIAL", "API_KEY", "APIKEY",   "ACCESS_KEY", "PRIVATE_KEY",
};

bool names_a_credential(std::string_view name) {
  const std::string upper = base::ascii_uppercase(name);
  for (auto marker : credential_markers)
    if (upper.find(marker) != std::string::npos) return true;
  return false;
}

}  // namespace

Trace_level trace_level(const std::optional<std::string>& trace,
                        const std::optional<std::string>& trace_level_text) {
  // Returns before the level text is looked at, so a malformed level is reported only when tracing
  // is on.
  if (trace.value_or("OFF") != "ON") return {logs::Level::warning, std::nullopt};
  if (!trace_level_text) return {logs::Level::info, std::nullopt};
  auto parsed = velq_runtimelib::int_parser(*trace_level_text);
  if (!parsed)
    return {logs::Level::info,
            "environment variable VELQ_BUILD_TRACE_LEVEL: " + parsed.error().message};
  // Negative numbers, 0 and 1 all give info.
  return {*parsed >= 2 ? logs::Level::debug : logs::Level::info, std::nullopt};
}

std::string environment_dump(const base::EnvMap& env) {
  std::string dump = "Environment:";
  for (const auto& [name, value] : env.entries())
    dump += "\n" + name + "=" + (names_a_credential(name) ? "<redacted>" : value);
  return dump;
}

}  // namespace velq_trace
