/*
 * Checks the launcher's pure decisions, which need no child process: the log level, the target
 * ABI, and the first-use options for each operating system. Inputs are passed as arguments, so the
 * tests set no environment variables.
 */
#include "launcher/with_velq.hpp"

#include <gtest/gtest.h>

#include "launcher/first_use.hpp"

namespace with_velq {
namespace {

using logs::Level;
using O = std::optional<std::string>;

TEST(WithVelq, LogLevelFromTheTraceVariables) {
  struct Case {
    bool nested;
    O trace, level;
    Level expected;
    bool parse_error;
  };
  // Only the exact text "ON" turns tracing on; "on" and "1" leave the level at warning. With it
  // on, 2 and 0x10 give debug, -3 gives info, and unreadable or empty text gives info plus a parse
  // error. Nesting overrides everything, the error included.
  const Case cases[] = {
      {false, std::nullopt, std::nullopt, Level::warning, false},
      {false, "ON", std::nullopt, Level::info, false},
      {false, "ON", "1", Level::info, false},
      {false, "ON", "2", Level::debug, false},
      {false, "ON", "0x10", Level::debug, false},
      {false, "ON", "-3", Level::info, false},
      {false, "ON", "abc", Level::info, true},
      {false, "ON", "", Level::info, true},
      {false, "on", "2", Level::warning, false},
      {false, "1", "2", Level::warning, false},
      {false, "OFF", "abc", Level::warning, false},
      {true, "ON", "2", Level::error, false},
      {true, "ON", "abc", Level::error, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trace.value_or("-") + " " + c.level.value_or("-"));
    auto t = trace_level(c.nested, c.trace, c.level);
    EXPECT_EQ(t.level, c.expected);
    EXPECT_EQ(t.parse_error.has_value(), c.parse_error);
    if (t.parse_error) {
      // The message has to name the variable, so that a user knows which one to correct.
      EXPECT_NE(t.parse_error->find("VELQ_BUILD_TRACE_LEVEL"), std::string::npos);
    }
  }
}

TEST(WithVelq, TargetAbiOverride) {
  EXPECT_EQ(choose_target_abi("linux_x86_64", std::nullopt), "linux_x86_64");
  EXPECT_EQ(choose_target_abi("windows_x86_64", "windows_arm64"), "windows_arm64");
  // An empty override still counts as set and replaces the built-in name.
  EXPECT_EQ(choose_target_abi("windows_x86_64", ""), "");
}

TEST(WithVelq, SandboxingIsTurnedOffOnlyOnWindows) {
  for (const auto& [os, off] :
       {std::pair{"windows", true}, std::pair{"linux", false}, std::pair{"darwin", false}}) {
    auto options = cmdline::first_use_options(os);
    EXPECT_EQ(options.disable_sandboxing, off) << os;
    // This option and the next must be the same on all three systems.
    EXPECT_TRUE(options.delete_temp_dir);
    EXPECT_FALSE(options.enable_imprecise_c99_float_ops);
  }
}

}  // namespace
}  // namespace with_velq
