/*
 * Runs the component name rule over a table of accepted and refused names, checking the exact
 * message for each refusal.
 */
#include "installer/register/validate.hpp"

#include <gtest/gtest.h>

namespace api = velq_install_api;

namespace {

TEST(ComponentNameRule, NameTable) {
  struct Row {
    const char* name;
    bool ok;
  };
  // The accented name is two UTF-8 bytes after "caf", both outside the ranges. The empty name
  // passes because there is no character to refuse.
  const Row rows[] = {
      {"offline-opamshim", true}, {"staging-opam64", true}, {"", true},     {"-", true},
      {"Offline", false},         {"a_b", false},           {"a.b", false}, {"a b", false},
      {"caf\xc3\xa9", false},     {"a/b", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    api::Component c;
    c.component_name = row.name;
    const auto result = velq_install_register::validate::validate(c);
    EXPECT_EQ(result.has_value(), row.ok);
    // Only a failed result holds an error to read.
    if (!row.ok) {
      EXPECT_EQ(result.error().message,
                std::string("[19c415af]: The component_name must be alphanumeric with only "
                            "dashes (-) allowed. Instead the component name was: ") +
                    row.name);
    }
  }
}

}  // namespace
