/*
 * Checks the choice of log level for pairs of variable values, and the environment dump with its
 * masked entries. The level table compares the level and whether an error is present; the exact
 * error text is compared once, after the loop.
 */
#include "runtime/lib/velq_trace.hpp"

#include <gtest/gtest.h>

namespace velq_trace {
namespace {

using logs::Level;
using Opt = std::optional<std::string>;

TEST(TraceLevel, FromTheTwoVariables) {
  struct Case {
    Opt trace, level;
    Level expected;
    bool parse_error;
  };
  // The rows with a trace value other than exactly "ON" carry the level 3, which would give debug
  // if it were read. "ON " with a trailing space counts as off too. The last row exceeds the
  // 64-bit range, so it fails as "x" does and falls back to info.
  const Case cases[] = {
      {std::nullopt, std::nullopt, Level::warning, false},
      {std::nullopt, "3", Level::warning, false},
      {"OFF", "3", Level::warning, false},
      {"on", "3", Level::warning, false},
      {"1", "3", Level::warning, false},
      {"ON ", "3", Level::warning, false},
      {"ON", std::nullopt, Level::info, false},
      {"ON", "1", Level::info, false},
      {"ON", "-5", Level::info, false},
      {"ON", "2", Level::debug, false},
      {"ON", "0b10", Level::debug, false},
      {"ON", "1_000", Level::debug, false},
      {"ON", "x", Level::info, true},
      {"ON", "", Level::info, true},
      {"ON", "99999999999999999999", Level::info, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trace.value_or("<unset>") + " / " + c.level.value_or("<unset>"));
    auto t = trace_level(c.trace, c.level);
    EXPECT_EQ(t.level, c.expected);
    EXPECT_EQ(t.parse_error.has_value(), c.parse_error);
  }
  EXPECT_EQ(trace_level("ON", "x").parse_error,
            "environment variable VELQ_BUILD_TRACE_LEVEL: could not parse int value from \"x\"");
}

TEST(EnvironmentDump, CredentialsAreRedacted) {
  // npm_config_password shows that matching ignores case, and the longer names that a marker may
  // stand anywhere in them. EMPTY keeps its equals sign with nothing after it.
  base::EnvMap env(std::vector<base::EnvMap::Entry>{{"PATH", "/usr/bin"},
                                                    {"GITHUB_TOKEN", "t0k"},
                                                    {"npm_config_password", "pw"},
                                                    {"AWS_SECRET_ACCESS_KEY", "k"},
                                                    {"MY_API_KEY", "k2"},
                                                    {"GIT_AUTHOR_NAME", "Ada"},
                                                    {"EMPTY", ""}});
  EXPECT_EQ(environment_dump(env),
            "Environment:\n"
            "PATH=/usr/bin\n"
            "GITHUB_TOKEN=<redacted>\n"
            "npm_config_password=<redacted>\n"
            "AWS_SECRET_ACCESS_KEY=<redacted>\n"
            "MY_API_KEY=<redacted>\n"
            "GIT_AUTHOR_NAME=Ada\n"
            "EMPTY=");
}

}  // namespace
}  // namespace velq_trace
