/*
 * Checks the edits of a single environment value and the merge of changes into a whole block. Most
 * checks compare full entry lists, so that order, spelling and leftover duplicates count as well
 * as values. The merge runs from a table through a helper that turns its result into plain texts;
 * a last check looks at the raw result, where kept entries are still positions.
 */
#include "common/base/env_map.hpp"

#include <gtest/gtest.h>

namespace base {
namespace {

using Entries = std::vector<EnvMap::Entry>;

TEST(EnvMapTest, WindowsNamesIgnoreAsciiCase) {
  EnvMap env({{"Path", "C:\\a"}, {"TEMP", "C:\\t"}}, PathStyle::windows);
  EXPECT_EQ(env.get("PATH"), "C:\\a");
  EXPECT_TRUE(env.contains("temp"));
  env.set("PATH", "C:\\b");
  // Replaced in place, under the spelling it had.
  EXPECT_EQ(env.entries(), (Entries{{"Path", "C:\\b"}, {"TEMP", "C:\\t"}}));
  env.unset("path");
  EXPECT_EQ(env.entries(), (Entries{{"TEMP", "C:\\t"}}));
}

// "Path" and "PATH" are two variables here, so the set appends instead of replacing, and unsetting
// "path" matches neither and leaves both.
TEST(EnvMapTest, PosixNamesAreExact) {
  EnvMap env({{"Path", "/a"}}, PathStyle::posix);
  EXPECT_EQ(env.get("PATH"), std::nullopt);
  env.set("PATH", "/b");
  EXPECT_EQ(env.entries(), (Entries{{"Path", "/a"}, {"PATH", "/b"}}));
  env.unset("path");
  EXPECT_EQ(env.entries().size(), 2u);
}

TEST(EnvMapTest, NewNamesAreAppendedInOrder) {
  EnvMap env(PathStyle::posix);
  env.set("B", "2");
  env.set("A", "1");
  // B is already held, so only its value changes and it stays ahead of A.
  env.set("B", "3");
  EXPECT_EQ(env.entries(), (Entries{{"B", "3"}, {"A", "1"}}));
}

// An empty value is still an entry: get gives "" and not nullopt until unset takes the entry out.
TEST(EnvMapTest, EmptyValueIsNotRemoval) {
  EnvMap env(PathStyle::windows);
  env.set("X", "");
  EXPECT_TRUE(env.contains("X"));
  EXPECT_EQ(env.get("x"), "");
  env.unset("X");
  EXPECT_FALSE(env.contains("X"));
  env.unset("X");  // unsetting a missing name is harmless
}

TEST(EnvMapTest, SetLeavesOneEntryWhenANameWasGivenTwice) {
  EnvMap env({{"Path", "old1"}, {"X", "x"}, {"PATH", "old2"}}, PathStyle::windows);
  EXPECT_EQ(env.get("PATH"), "old1");  // the first one counts
  env.set("PATH", "new");
  // Only the later duplicate goes; X, which stood between the two, keeps its place after the
  // first.
  EXPECT_EQ(env.entries(), (Entries{{"Path", "new"}, {"X", "x"}}));
}

TEST(MergeEnvTest, ChangesAWholeEnvironment) {
  // The merged environment written out: kept entries by their text.
  auto merged = [](const std::vector<std::string_view>& entries,
                   const std::vector<EnvChange>& changes, PathStyle style) {
    std::vector<std::string> out;
    // A position is an index into the same `entries` that were merged, so it is looked up there; a
    // changed or new entry already carries its text.
    for (const auto& e : merge_env(entries, changes, style))
      out.push_back(std::holds_alternative<std::size_t>(e)
                        ? std::string(entries[std::get<std::size_t>(e)])
                        : std::get<std::string>(e));
    return out;
  };
  struct Case {
    const char* what;
    PathStyle style;
    std::vector<std::string_view> entries;
    std::vector<EnvChange> changes;
    std::vector<std::string> after;
  };
  // In the second row A's last change is a removal, so A=1 goes although an earlier change sets x.
  // B's last change sets y in B's old place, and N, which has no old entry, is appended once with
  // 2.
  const Case cases[] = {
      {"set in place, new names after, in the order of the changes",
       PathStyle::posix,
       {"A=1", "B=2"},
       {{"Z", "26"}, {"A", "x"}, {"C", "3"}},
       {"A=x", "B=2", "Z=26", "C=3"}},
      {"the last change of a name wins, also over a removal",
       PathStyle::posix,
       {"A=1", "B=2"},
       {{"A", "x"}, {"A", std::nullopt}, {"B", std::nullopt}, {"B", "y"}, {"N", "1"}, {"N", "2"}},
       {"B=y", "N=2"}},
      {"a removal takes every entry of the name; unknown names are no error",
       PathStyle::posix,
       {"A=1", "B=2", "A=3"},
       {{"A", std::nullopt}, {"Q", std::nullopt}},
       {"B=2"}},
      {"a set drops the later duplicates",
       PathStyle::posix,
       {"A=1", "B=2", "A=3"},
       {{"A", "x"}},
       {"A=x", "B=2"}},
      {"posix names are exact",
       PathStyle::posix,
       {"Path=/a"},
       {{"PATH", "/b"}},
       {"Path=/a", "PATH=/b"}},
      {"windows names ignore case and keep their spelling; drive entries stay",
       PathStyle::windows,
       {"=C:=C:\\x", "Path=C:\\a", "temp=C:\\t"},
       {{"PATH", "C:\\b"}, {"TEMP", std::nullopt}, {"Lib", ""}},
       {"=C:=C:\\x", "Path=C:\\b", "Lib="}},
      {"texts that are no variable stay",
       PathStyle::posix,
       {"junk", "=odd", "A=1"},
       {{"A", std::nullopt}},
       {"junk", "=odd"}},
  };
  for (const auto& c : cases) {
    // Names the row in a failure's output, since the expectation below is the same line for all
    // rows.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(merged(c.entries, c.changes, c.style), c.after);
  }
  // Kept entries come back as their positions, so that the caller can keep
  // the system's own strings.
  auto kept = merge_env({"A=1", "B=2"}, {{"B", "3"}}, PathStyle::posix);
  // Stops the test on a wrong size, because the next lines index both elements.
  ASSERT_EQ(kept.size(), 2u);
  // Comparing variants compares the alternative held too, so a rebuilt "A=1" text would fail here.
  EXPECT_EQ(kept[0], Merged_entry(std::size_t{0}));
  EXPECT_EQ(kept[1], Merged_entry(std::string("B=3")));
}

}  // namespace
}  // namespace base
