/*
 * Checks the integer parser against a table of accepted and refused texts, then the wording of its
 * error, then how bind and map chain results. An empty optional in the table means that the text
 * must be refused.
 */
#include "runtime/lib/velq_runtimelib.hpp"

#include <gtest/gtest.h>

namespace velq_runtimelib {
namespace {

TEST(IntParser, AcceptsOcamlIntegerSyntax) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> value;
  };
  // The accepted rows include both ends of the 64-bit range. 0x8000000000000000 is 2^63 and is
  // refused, not wrapped to a negative number; 007 stays decimal because a leading zero alone
  // selects no base.
  const Case cases[] = {
      {"0", 0},
      {"2", 2},
      {"+7", 7},
      {"-12", -12},
      {"0x1F", 31},
      {"0XfF", 255},
      {"0o17", 15},
      {"0O7", 7},
      {"0b101", 5},
      {"-0x10", -16},
      {"1_000", 1000},
      {"1__0_", 10},
      {"007", 7},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", std::nullopt},
      {"0x8000000000000000", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"0x", std::nullopt},
      {"_1", std::nullopt},
      {"0x_1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1.0", std::nullopt},
      {"0b102", std::nullopt},
      {"0o8", std::nullopt},
      {"12a", std::nullopt},
      {"--1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = int_parser(c.text);
    if (c.value)
      EXPECT_EQ(parsed, *c.value);
    else
      EXPECT_FALSE(parsed);
  }
}

TEST(IntParser, ErrorQuotesTheText) {
  EXPECT_EQ(int_parser("tw\"o\n").error().message, "could not parse int value from \"tw\\\"o\\n\"");
}

// Halving 2 gives 1, and halving that fails with "odd", so the nested call shows an error raised
// by the second step. An error already present at the start comes out unchanged from both helpers.
TEST(ResultOperators, BindAndMap) {
  base::Result<int> two = 2;
  base::Result<int> broken = base::fail("broken");
  auto half = [](int v) -> base::Result<int> {
    if (v % 2) return base::fail("odd");
    return v / 2;
  };
  EXPECT_EQ(result_operators::bind(two, half), 1);
  EXPECT_EQ(result_operators::bind(result_operators::bind(two, half), half).error().message, "odd");
  EXPECT_EQ(result_operators::bind(broken, half).error().message, "broken");
  EXPECT_EQ(result_operators::map(two, [](int v) { return v + 1; }), 3);
  EXPECT_EQ(result_operators::map(broken, [](int v) { return v + 1; }).error().message, "broken");
}

}  // namespace
}  // namespace velq_runtimelib
