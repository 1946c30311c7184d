/*
 * Sets the ProgramData variable to a series of values on a POSIX host and checks that
 * program_data() returns each non-empty one unchanged and fails for the rest.
 */
#include "common/platform/known_folder.hpp"

#include <gtest/gtest.h>

#include "common/base/path.hpp"

#include "common/platform/env.hpp"
#include "test_support.hpp"

namespace {

TEST(KnownFolder, ProgramDataStandsInOnPosix) {
  if (base::host_style == base::PathStyle::windows)
    GTEST_SKIP() << "Windows asks the shell for the known folder, not the environment";
  test_support::Saved_env saved({"ProgramData"});
  struct Case {
    std::optional<std::string> value;
    std::optional<std::string> folder;
  };
  // The value comes back as it stands, so a Windows path passes on POSIX too. Empty and unset are
  // separate rows because program_data() tests for each.
  const Case cases[] = {
      {R"(C:\ProgramData)", R"(C:\ProgramData)"},
      {"/srv/program data", "/srv/program data"},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // No value means the variable is removed, which differs from setting it to an empty string.
    if (c.value)
      ASSERT_TRUE(platform::env::set("ProgramData", *c.value));
    else
      ASSERT_TRUE(platform::env::unset("ProgramData"));
    auto folder = platform::known_folder::program_data();
    if (c.folder) {
      ASSERT_TRUE(folder) << folder.error().message;
      EXPECT_EQ(*folder, *c.folder);
    } else {
      EXPECT_FALSE(folder) << c.value.value_or("(unset)");
    }
  }
}

}  // namespace
