/*
 * Checks both ways of chaining on a result: one ends the process on an error, the other hands the
 * error back to the caller.
 */
#include "installer/api/immediate_fail.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace api = velq_install_api;

namespace {

TEST(ImmediateFail, LetStarEndsTheProcessOnAnErrorAndLetPlusPassesItOn) {
  const api::Immediate_fail fail("abad1dea");
  EXPECT_EQ(fail.let_star(base::Result<int>(2), [](int v) { return v * 10; }), 20);
  // The statement runs in a child process, so its exit leaves this test running, and the child's
  // whole standard error must equal the text.
  EXPECT_EXIT(fail.let_star(base::Result<int>(base::fail("cannot go on")), [](int v) { return v; }),
              ::testing::ExitedWithCode(20),
              ::testing::StrEq("FATAL [abad1dea]. cannot go on\n\n"));

  const auto plus = fail.let_plus(base::Result<int>(2), [](int v) { return v + 1; });
  ASSERT_TRUE(plus);
  EXPECT_EQ(*plus, 3);
  const auto passed_on =
      fail.let_plus(base::Result<int>(base::fail("kept")), [](int v) { return v + 1; });
  ASSERT_FALSE(passed_on);
  EXPECT_EQ(passed_on.error().message, "kept");
}

}  // namespace
