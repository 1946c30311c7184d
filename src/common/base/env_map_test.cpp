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
  env.set("B", "3");
  EXPECT_EQ(env.entries(), (Entries{{"B", "3"}, {"A", "1"}}));
}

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
  EXPECT_EQ(env.entries(), (Entries{{"Path", "new"}, {"X", "x"}}));
}

}  // namespace
}  // namespace base
