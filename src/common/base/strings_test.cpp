#include "common/base/strings.hpp"

#include <stdexcept>

#include <gtest/gtest.h>

namespace base {
namespace {

using Pieces = std::vector<std::string>;

TEST(StringsTest, Split) {
  struct Case {
    std::string_view text, sep;
    Pieces expected;
  };
  const Case cases[] = {
      {"a;;b;", ";", {"a", "", "b", ""}},
      {"", ";", {""}},
      {";", ";", {"", ""}},
      {"abc", ";", {"abc"}},
      {"a::b::", "::", {"a", "b", ""}},
      {"a:::b", "::", {"a", ":b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split(c.text, c.sep), c.expected) << c.text;
}

TEST(StringsTest, SplitRefusesAnEmptySeparator) {
  EXPECT_THROW(split("abc", ""), std::invalid_argument);
}

TEST(StringsTest, SplitOnceCutsAtTheFirstOccurrence) {
  std::string left = "unchanged", right = "unchanged";
  EXPECT_TRUE(split_once("NAME=a=b", "=", left, right));
  EXPECT_EQ(left, "NAME");
  EXPECT_EQ(right, "a=b");
  EXPECT_TRUE(split_once("=x", "=", left, right));
  EXPECT_EQ(left, "");
  EXPECT_EQ(right, "x");
  left = right = "unchanged";
  EXPECT_FALSE(split_once("NAME", "=", left, right));
  EXPECT_EQ(left, "unchanged");
}

TEST(StringsTest, JoinIsTheInverseOfSplit) {
  for (std::string_view text : {"a;;b;", "", ";", "abc"})
    EXPECT_EQ(join(split(text, ";"), ";"), text);
  EXPECT_EQ(join({}, ";"), "");
}

TEST(StringsTest, Trim) {
  struct Case {
    std::string_view text, expected;
  };
  const Case cases[] = {
      {"  C:\\VS\r\n", "C:\\VS"}, {"\t\v\f x y \n", "x y"}, {"", ""}, {" \r\n ", ""}, {"a", "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(trim(c.text), c.expected) << c.text;
}

TEST(StringsTest, AsciiCaseLeavesOtherBytesAlone) {
  EXPECT_EQ(ascii_lowercase("PATH=C:\\Ü"), "path=c:\\Ü");
  EXPECT_EQ(ascii_uppercase("path_x1é"), "PATH_X1é");
  EXPECT_TRUE(ascii_iequals("Path", "PATH"));
  EXPECT_FALSE(ascii_iequals("PATH", "PATHS"));
  EXPECT_FALSE(ascii_iequals("é", "É"));
}

TEST(StringsTest, ReplaceAll) {
  struct Case {
    std::string_view text, from, to, expected;
  };
  const Case cases[] = {
      {"a/b/c", "/", "\\", "a\\b\\c"}, {"aaa", "aa", "b", "ba"}, {"abc", "", "x", "abc"},
      {"abc", "z", "x", "abc"},        {"", "a", "b", ""},       {"x%sy%s", "%s", "", "xy"},
  };
  for (const Case& c : cases) EXPECT_EQ(replace_all(c.text, c.from, c.to), c.expected) << c.text;
}

TEST(StringsTest, ShortenedKeepsTheStartOfALongText) {
  struct Case {
    std::string text;
    std::size_t max;
    std::string expected;
  };
  const Case cases[] = {
      {"short", 5, "short"},
      {"", 0, ""},
      {"abcdef", 3, "abc... (6 bytes in all)"},
      // "\xc3\xa9" is one character: it is not cut in two.
      {"ab\xc3\xa9z", 3, "ab... (5 bytes in all)"},
      {"ab\xc3\xa9z", 4, "ab\xc3\xa9... (5 bytes in all)"},
      {std::string(5u << 20, 'x'), 100, std::string(100, 'x') + "... (5242880 bytes in all)"},
  };
  for (const Case& c : cases) EXPECT_EQ(shortened(c.text, c.max), c.expected) << c.max;
}

}  // namespace
}  // namespace base
