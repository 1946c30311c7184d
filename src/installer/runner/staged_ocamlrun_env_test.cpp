/*
 * Checks the environment recipe for the staged interpreter: how the inherited search path is found
 * and removed, which runtime variables are kept or replaced, and which variable receives the
 * stub-library directory for each kind of ABI. Map style, target ABI and path style are separate
 * inputs, and the tests mix them deliberately, such as a Windows ABI with POSIX joins, to show
 * which input governs which part of the result.
 */
#include "installer/runner/staged_ocamlrun_env.hpp"

#include <gtest/gtest.h>

#include <map>

#include "common/base/strings.hpp"

namespace env = velq_install_runner::staged_ocamlrun_env;
using base::EnvMap;
using base::PathStyle;
using velq_install_api::Abi_v2;

namespace {

using Entries = std::vector<EnvMap::Entry>;

// The variables a map gives, in the map's own order.
Entries entries(const EnvMap& map) { return map.entries(); }

TEST(StagedOcamlrunEnv, IsNotDefined) {
  const EnvMap map({{"EMPTY", ""}, {"SET", "x"}}, PathStyle::posix);
  EXPECT_TRUE(env::is_not_defined("UNSET", map));
  EXPECT_TRUE(env::is_not_defined("EMPTY", map));
  EXPECT_FALSE(env::is_not_defined("SET", map));
}

// Each row is used twice: once on get_and_remove_path alone and once through the whole recipe for
// a Windows ABI, where the taken value must reappear behind the stub directory.
TEST(StagedOcamlrunEnv, SearchPathTable) {
  // The slashes come from the POSIX style passed below, yet the rows expect ";" because the target
  // ABI is Windows.
  const std::string stub = "/arch/lib/ocaml/stublibs";
  struct Row {
    const char* name;
    PathStyle style;
    Entries given;
    std::optional<std::string> taken;
    std::string child_path;  // the child's PATH for a Windows ABI
  };
  const Row rows[] = {
      {"PATH before Path", PathStyle::posix, {{"Path", "B"}, {"PATH", "A"}}, "A", stub + ";A"},
      {"Path alone", PathStyle::posix, {{"Path", "B"}}, "B", stub + ";B"},
      {"empty PATH, then Path", PathStyle::posix, {{"PATH", ""}, {"Path", "B"}}, "B", stub + ";B"},
      {"neither", PathStyle::posix, {}, std::nullopt, stub},
      {"empty PATH alone", PathStyle::posix, {{"PATH", ""}}, std::nullopt, stub},
      // A Windows block may carry several spellings of the one variable.
      {"windows, two spellings",
       PathStyle::windows,
       {{"Path", "B"}, {"PATH", "A"}},
       "A",
       stub + ";A"},
      {"windows, empty PATH", PathStyle::windows, {{"PATH", ""}, {"Path", "B"}}, "B", stub + ";B"},
      {"windows, lower case", PathStyle::windows, {{"path", "C"}}, "C", stub + ";C"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Entries given = row.given;
    // An unrelated variable shows that the removal takes nothing else: it must be the only entry
    // left.
    given.emplace_back("OTHER", "kept");
    const auto taken = env::get_and_remove_path(EnvMap(given, row.style));
    EXPECT_EQ(taken.search_path, row.taken);
    EXPECT_EQ(entries(taken.env), (Entries{{"OTHER", "kept"}}));

    const EnvMap child = env::staged_ocamlrun_environment(
        EnvMap(given, row.style), Abi_v2::Windows_x86_64, "/arch/lib/ocaml", PathStyle::posix);
    // Counting over the raw entries, without regard to case, exposes a leftover second spelling
    // that a lookup by name could hide. Exactly one entry may remain, and it must be spelled
    // "PATH".
    int spellings = 0;
    for (const auto& [name, value] : child.entries()) {
      if (!base::ascii_iequals(name, "PATH")) continue;
      ++spellings;
      EXPECT_EQ(name, "PATH");
      EXPECT_EQ(value, row.child_path);
    }
    EXPECT_EQ(spellings, 1);
    EXPECT_EQ(child.get("OTHER"), "kept");
  }
}

// A non-empty OCAMLRUNPARAM belongs to the user and survives, whereas OCAMLLIB is replaced even
// when set, since a stale library directory would not match the staged interpreter.
TEST(StagedOcamlrunEnv, RuntimeVariables) {
  struct Row {
    const char* name;
    Entries given;
    std::string ocamlrunparam;
  };
  const Row rows[] = {
      {"unset", {}, "b"},
      {"empty", {{"OCAMLRUNPARAM", ""}}, "b"},
      {"set", {{"OCAMLRUNPARAM", "v=0x400"}}, "v=0x400"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Entries given = row.given;
    given.emplace_back("OCAMLLIB", "/stale/lib");
    const EnvMap child = env::staged_ocamlrun_environment(
        EnvMap(given, PathStyle::posix), Abi_v2::Windows_x86, "/arch/lib/ocaml", PathStyle::posix);
    EXPECT_EQ(child.get("OCAMLRUNPARAM"), row.ocamlrunparam);
    EXPECT_EQ(child.get("OCAMLLIB"), "/arch/lib/ocaml");
  }
}

// For each ABI only one variable gets the stub directory; the other library variables must still
// read "old".
TEST(StagedOcamlrunEnv, LibraryPathByAbi) {
  struct Row {
    Abi_v2 abi;
    // The values are optional to match what EnvMap::get returns, so a missing variable fails the
    // comparison too.
    std::map<std::string, std::optional<std::string>> expected;
  };
  const std::string stub = "C:\\a\\lib\\ocaml\\stublibs";
  const Row rows[] = {
      {Abi_v2::Windows_arm32,
       {{"PATH", stub + ";C:\\bin"},
        {"LD_LIBRARY_PATH", "old"},
        {"DYLD_FALLBACK_LIBRARY_PATH", "old"}}},
      // Elsewhere the library path is replaced and the search path comes
      // back unchanged.
      {Abi_v2::Linux_x86_64,
       {{"PATH", "C:\\bin"}, {"LD_LIBRARY_PATH", stub}, {"DYLD_FALLBACK_LIBRARY_PATH", "old"}}},
      {Abi_v2::Android_arm64v8a,
       {{"PATH", "C:\\bin"}, {"LD_LIBRARY_PATH", stub}, {"DYLD_FALLBACK_LIBRARY_PATH", "old"}}},
      {Abi_v2::Darwin_arm64,
       {{"PATH", "C:\\bin"}, {"LD_LIBRARY_PATH", "old"}, {"DYLD_FALLBACK_LIBRARY_PATH", stub}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(velq_install_api::abi_v2::to_string(row.abi));
    // The map is Windows style for the Linux, Android and Darwin rows as well, because the choice
    // of variable depends on the ABI and not on the map.
    const EnvMap given(
        {{"Path", "C:\\bin"}, {"LD_LIBRARY_PATH", "old"}, {"DYLD_FALLBACK_LIBRARY_PATH", "old"}},
        PathStyle::windows);
    const EnvMap child =
        env::staged_ocamlrun_environment(given, row.abi, "C:\\a\\lib\\ocaml", PathStyle::windows);
    for (const auto& [name, value] : row.expected) EXPECT_EQ(child.get(name), value) << name;
  }
  // Without an inherited search path a non-Windows child gets none.
  const EnvMap child = env::staged_ocamlrun_environment(EnvMap({}, PathStyle::posix),
                                                        Abi_v2::Linux_x86, "/l", PathStyle::posix);
  // The variable must be absent, not empty.
  EXPECT_EQ(child.get("PATH"), std::nullopt);
}

}  // namespace
