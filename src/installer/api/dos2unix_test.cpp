/*
 * Compares dos2unix with expected texts, including empty input and stray returns.
 */
#include "installer/api/dos2unix.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Dos2unix, Table) {
  struct Row {
    std::string_view in;
    std::string_view out;
  };
  // In "\r\r\n" the first return precedes another return, so it stays.
  const Row rows[] = {
      {"", ""},
      {"a\r\nb\r\n", "a\nb\n"},
      {"lone\rreturn", "lone\rreturn"},
      {"ends with a return\r", "ends with a return\r"},
      {"\r\r\n", "\r\n"},
      {"unix\n", "unix\n"},
  };
  for (const Row& row : rows) EXPECT_EQ(velq_install_api::dos2unix(row.in), row.out) << row.in;
}

}  // namespace
