/*
 * Checks term_allows_styling against a table of TERM values, unset and empty included; the "Dumb"
 * row pins the comparison with "dumb" as case-sensitive.
 */
#include "common/platform/terminal.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Terminal, TermAllowsStyling) {
  struct Case {
    std::optional<std::string_view> term;
    bool allows;
  };
  const Case cases[] = {
      {std::nullopt, false},     {"", false},    {"dumb", false}, {"xterm", true},
      {"screen-256color", true}, {"Dumb", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::terminal::term_allows_styling(c.term), c.allows)
        << c.term.value_or("(unset)");
}

}  // namespace
