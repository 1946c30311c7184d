/*
 * Checks that VELQ_TRY and VELQ_CHECK leave the enclosing function with the error of the failed
 * operand, through small functions that parse digits.
 */
#include "common/base/result.hpp"

#include <gtest/gtest.h>

namespace base {
namespace {

Result<int> parse_digit(char c) {
  if (c < '0' || c > '9') return failf("'{}' is not a digit", c);
  return c - '0';
}

Result<int> add_digits(char a, char b) {
  int x = VELQ_TRY(parse_digit(a));
  int y = VELQ_TRY(parse_digit(b));
  return x + y;
}

Result<void> check_digit(char c) {
  VELQ_CHECK(parse_digit(c));
  return {};
}

TEST(ResultTest, TryPassesTheValueOrTheFirstError) {
  EXPECT_EQ(add_digits('2', '3'), 5);
  // Both arguments are bad, but the first VELQ_TRY returns before the second digit is parsed.
  EXPECT_EQ(add_digits('x', 'y').error().message, "'x' is not a digit");
  EXPECT_EQ(add_digits('1', 'y').error().message, "'y' is not a digit");
}

TEST(ResultTest, CheckReturnsTheError) {
  EXPECT_TRUE(check_digit('7'));
  EXPECT_EQ(check_digit('-').error(), Error{"'-' is not a digit"});
}

}  // namespace
}  // namespace base
