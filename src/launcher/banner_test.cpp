/*
 * Checks the banner's exact bytes, its column alignment and its behaviour with a long version.
 */
#include "launcher/banner.hpp"

#include <gtest/gtest.h>

#include "common/base/strings.hpp"

namespace cmdline {
namespace {

TEST(Banner, TwoAlignedLinesAndAnEmptyLine) {
  const std::string text = banner_text("2.1.1");
  const std::string expected = "VelQ 2.1.1: Open source. Full-stack OCaml.             " +
                               std::string(documentation_url) +
                               "\nKorvo: 30 day risk free. C/C++/Java/Swift and OCaml.   " +
                               std::string(pricing_url) + "\n\n";
  EXPECT_EQ(text, expected);
  auto lines = base::split(text, "\n");
  // The two final newlines yield two empty pieces after the two text lines.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].find("https://"), 55u);
  EXPECT_EQ(lines[1].find("https://"), 55u);
}

// The 21-character version plus 32 characters of text makes 53, past the padding width of 49, so
// only the single separating space remains.
TEST(Banner, LongVersionsAreNotCut) {
  const std::string version = "2.1.1-beta.1+build.42";
  const std::string line1 = base::split(banner_text(version), "\n")[0];
  EXPECT_EQ(line1, "VelQ " + version + ": Open source. Full-stack OCaml. " +
                       std::string(documentation_url));
}

}  // namespace
}  // namespace cmdline
