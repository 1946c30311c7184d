/*
 * Checks how a temporary directory is chosen from TEMP, TMP and an MSYS2 directory, and how the
 * choice is written back. The first test exercises the choice alone with Windows-style maps. The
 * others pass a Map_env to set_tempvar_entries and compare both the returned key list and the
 * variables left in that environment.
 */
#include "launcher/short_temp.hpp"

#include <gtest/gtest.h>

#include "common/platform/files.hpp"
#include "test_support.hpp"

namespace with_velq {
namespace {

TEST(ShortTemp, ChoosesTempThenTmpThenMsys2) {
  using O = std::optional<std::string>;
  struct Case {
    O temp, tmp;
    // Which source won: 1 for TEMP, 2 for TMP, 3 for the tmp directory below MSYS2.
    int rule;
    std::string dir;
  };
  const Case cases[] = {
      {R"(C:\T)", R"(C:\U)", 1, R"(C:\T)"},
      {"", R"(C:\U)", 1, ""},
      {std::nullopt, R"(C:\U)", 2, R"(C:\U)"},
      {std::nullopt, std::nullopt, 3, R"(C:\msys64\tmp)"},
  };
  for (const auto& c : cases) {
    base::EnvMap map(base::PathStyle::windows);
    // Unset and empty are different inputs: the second row sets TEMP to "", and rule 1 still wins
    // with an empty directory although TMP has a usable value.
    if (c.temp) map.set("TEMP", *c.temp);
    if (c.tmp) map.set("TMP", *c.tmp);
    auto choice = choose_temp_dir(Map_env(map), R"(C:\msys64)");
    EXPECT_EQ(choice.rule, c.rule);
    EXPECT_EQ(choice.value, c.dir);
  }
}

TEST(ShortTemp, WithoutMsys2NothingChanges) {
  Map_env env({{"TEMP", "/t"}});
  auto keys = set_tempvar_entries({"abi", "1.0"}, std::nullopt, env);
  ASSERT_TRUE(keys);
  // The two leading places stay in the list as empty strings, so the caller's own keys keep their
  // positions.
  EXPECT_EQ(*keys, (std::vector<std::string>{"", "", "abi", "1.0"}));
  EXPECT_EQ(env.get("TEMP"), "/t");
  EXPECT_FALSE(env.get("TMP"));
}

TEST(ShortTemp, CreatesTheDirectoryAndSetsBothVariables) {
  test_support::TempDir dir;
  const std::string msys2 = dir / "msys64";
  struct Case {
    std::optional<std::string> temp, tmp;
    std::string expected;
    std::string not_made = {};  // a directory the value names but that must not appear
  };
  const Case cases[] = {
      {dir / "a b/temp", dir / "ignored", dir / "a b/temp"},
      {std::nullopt, dir / "tmp only/x", dir / "tmp only/x"},
      {std::nullopt, std::nullopt, dir / "msys64/tmp"},
      // ".." over a directory that does not exist: the one directory made is
      // the one used.
      {dir / "dots/a/../b", std::nullopt, dir / "dots/b", dir / "dots/a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    base::EnvMap map;
    if (c.temp) map.set("TEMP", *c.temp);
    if (c.tmp) map.set("TMP", *c.tmp);
    Map_env env(map);
    auto keys = set_tempvar_entries({"abi", "1.0"}, msys2, env);
    ASSERT_TRUE(keys) << keys.error().message;
    EXPECT_EQ(platform::files::is_directory(c.expected), true);
    if (!c.not_made.empty()) {
      EXPECT_EQ(platform::files::exists(c.not_made), false);
    }
    // A POSIX path is its own short form; Windows gives its 8.3 form.
    const std::string short_form = *env.get("TEMP");
    // On a Windows host the short form may differ from the expected text, so there only the
    // agreement of TEMP, TMP and the first two keys is checked.
    if (base::host_style == base::PathStyle::posix) {
      EXPECT_EQ(short_form, c.expected);
    }
    EXPECT_EQ(env.get("TMP"), short_form);
    EXPECT_EQ(*keys, (std::vector<std::string>{short_form, short_form, "abi", "1.0"}));
  }
}

TEST(ShortTemp, AnEmptyTempIsAnErrorNamingIt) {
  test_support::TempDir dir;
  Map_env env({{"TEMP", ""}});
  auto keys = set_tempvar_entries({}, dir.path(), env);
  ASSERT_FALSE(keys);
  // The message must show the empty value as a pair of quotes, and the variable itself stays as it
  // was.
  EXPECT_NE(keys.error().message.find("\"\""), std::string::npos) << keys.error().message;
  EXPECT_EQ(env.get("TEMP"), "");
}

}  // namespace
}  // namespace with_velq
