/*
 * Checks that the launcher's tree holds the shell library and nothing else, and that its text
 * equals the copy in the runtime scripts tree.
 */
#include "launcher/crossplat.hpp"

#include <gtest/gtest.h>

#include "common/platform/digest.hpp"
#include "runtime/embedded/velq_runtimescripts.hpp"

namespace crossplat {
namespace {

TEST(Crossplat, HoldsTheShellLibraryAlone) {
  EXPECT_EQ(tree().file_list(), std::vector<std::string>{std::string(library_file)});
  const std::string text = crossplatfuncs();
  // One leading slash is accepted, while the spellings in the loop below are not.
  EXPECT_EQ(tree().read("/crossplatform-functions.sh"), text);
  EXPECT_EQ(tree().size(library_file), text.size());
  EXPECT_EQ(tree().hash(library_file), platform::digest::md5_hex(text));
  for (const char* other : {"./crossplatform-functions.sh", "//crossplatform-functions.sh",
                            "vendor/librt/unix/crossplatform-functions.sh", ""})
    EXPECT_FALSE(tree().read(other)) << other;
}

// The detection script appends its call after the library's text, which
// therefore ends with a line feed.
TEST(Crossplat, IsTheScriptsTreeLibraryUnchanged) {
  const std::string text = crossplatfuncs();
  EXPECT_EQ(
      velq_runtimescripts::velq_scripts().read("vendor/librt/unix/crossplatform-functions.sh"),
      text);
  // This has to stop the test, because back() on an empty string is undefined.
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
}

}  // namespace
}  // namespace crossplat
