/*
 * Checks that splitting and joining path lists undo each other, row by row and in both styles, and
 * that the empty value is a case of its own.
 */
#include "common/base/path_list.hpp"

#include <gtest/gtest.h>

namespace base {
namespace {

using Entries = std::vector<std::string>;

struct List_case {
  PathStyle style;
  std::string_view value;
  Entries entries;
};

// Empty entries at the start, middle and end must survive, or joining could not restore the value.
// A lone ";" therefore has two entries.
const List_case kListCases[] = {
    {PathStyle::windows, "C:\\a;;C:\\b;", {"C:\\a", "", "C:\\b", ""}},
    {PathStyle::windows, "C:\\Program Files\\x", {"C:\\Program Files\\x"}},
    {PathStyle::windows, ";", {"", ""}},
    {PathStyle::posix, "/usr/bin:/bin", {"/usr/bin", "/bin"}},
    {PathStyle::posix, ":/bin:", {"", "/bin", ""}},
    // Each style cuts only at its own separator.
    {PathStyle::posix, "C:\\a;D:\\b", {"C", "\\a;D", "\\b"}},
    {PathStyle::windows, "/usr/bin:/bin", {"/usr/bin:/bin"}},
};

// The same row serves both directions: value to entries, then entries back to value.
TEST(PathListTest, SplitKeepsEmptyEntriesAndJoinRestoresTheValue) {
  for (const List_case& c : kListCases) {
    EXPECT_EQ(split_path_list(c.value, c.style), c.entries) << c.value;
    EXPECT_EQ(join_path_list(c.entries, c.style), c.value) << c.value;
  }
}

// An empty value gives no entries, not one empty entry.
TEST(PathListTest, EmptyValueHasNoEntries) {
  EXPECT_TRUE(split_path_list("", PathStyle::windows).empty());
  EXPECT_TRUE(split_path_list("", PathStyle::posix).empty());
  EXPECT_EQ(join_path_list({}, PathStyle::posix), "");
}

TEST(PathListTest, Separators) {
  EXPECT_EQ(path_list_sep(PathStyle::windows), ';');
  EXPECT_EQ(path_list_sep(PathStyle::posix), ':');
}

}  // namespace
}  // namespace base
