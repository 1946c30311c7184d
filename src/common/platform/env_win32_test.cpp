// Environment names: one variable whatever the case on Windows, distinct
// names on POSIX.
#include <gtest/gtest.h>

#include "common/platform/env.hpp"

namespace {

namespace env = platform::env;

const bool on_windows = base::host_style == base::PathStyle::windows;

// On Windows the spelling read finds the value set under another one; on POSIX it names a
// different variable, which is absent.
TEST(EnvNames, CaseFollowsThePlatform) {
  const std::string names[] = {"VELQ_CASE_PROBE", "Velq_Case_Probe", "velq_case_probe"};
  // Clears all three spellings, as on POSIX each is a variable of its own and an inherited one
  // would break the expected nullopt.
  for (const auto& n : names) ASSERT_TRUE(env::unset(n));

  struct Case {
    std::string set_as;
    std::string read_as;
  };
  const Case cases[] = {
      {"Velq_Case_Probe", "VELQ_CASE_PROBE"},
      {"VELQ_CASE_PROBE", "velq_case_probe"},
      {"velq_case_probe", "Velq_Case_Probe"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(env::set(c.set_as, "value of " + c.set_as));
    const auto expected =
        on_windows ? std::optional<std::string>("value of " + c.set_as) : std::nullopt;
    EXPECT_EQ(env::get(c.read_as), expected) << c.set_as << " read as " << c.read_as;
    EXPECT_EQ(env::snapshot().get(c.read_as), expected) << c.set_as << " read as " << c.read_as;

    // Removing under another spelling removes the one variable on Windows.
    ASSERT_TRUE(env::unset(c.read_as));
    EXPECT_EQ(env::get(c.set_as).has_value(), !on_windows) << c.set_as;
    // On POSIX the variable set above is still there and would be found by a later case; on
    // Windows it is already gone, and unset accepts that.
    ASSERT_TRUE(env::unset(c.set_as));
  }
}

TEST(EnvNames, SnapshotHoldsOneEntryPerVariable) {
  ASSERT_TRUE(env::set("Velq_Case_Probe", "x"));
  const base::EnvMap snapshot = env::snapshot();
  int seen = 0;
  // Counts the raw entries, since a lookup by name would hide a duplicate. Both spellings are
  // accepted because a variable that already existed may keep its earlier one.
  for (const auto& [name, value] : snapshot.entries())
    if (name == "Velq_Case_Probe" || name == "VELQ_CASE_PROBE") ++seen;
  EXPECT_EQ(seen, 1);
  // The per-drive current directories ("=C:") are no variables.
  for (const auto& [name, value] : snapshot.entries())
    EXPECT_TRUE(!name.empty() && name.front() != '=') << name << "=" << value;
  ASSERT_TRUE(env::unset("Velq_Case_Probe"));
}

}  // namespace
