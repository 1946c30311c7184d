/*
 * Checks the ABI functions against a second table that pairs each enumerator with its expected
 * names, family and word size. The first test walks that table in index order and tries the
 * conversions in both directions as well as the family predicates. The other two cover input that
 * must be refused, by name and by index, and the sign of compare.
 */
#include "installer/api/abi_v2.hpp"

#include <gtest/gtest.h>

namespace api = velq_install_api;
using api::Abi_v2;

namespace {

TEST(AbiV2, TableOfTheFifteenAbis) {
  enum Family { android, darwin, linux_, windows };
  struct Row {
    Abi_v2 abi;
    const char* name;
    const char* canonical;
    Family family;
    int word_size;
  };
  // The position of a row is also its expected index, so the rows must follow the declaration
  // order of Abi_v2.
  const Row rows[] = {
      {Abi_v2::Android_arm64v8a, "Android_arm64v8a", "android_arm64v8a", android, 64},
      {Abi_v2::Android_arm32v7a, "Android_arm32v7a", "android_arm32v7a", android, 32},
      {Abi_v2::Android_x86, "Android_x86", "android_x86", android, 32},
      {Abi_v2::Android_x86_64, "Android_x86_64", "android_x86_64", android, 64},
      {Abi_v2::Darwin_arm64, "Darwin_arm64", "darwin_arm64", darwin, 64},
      {Abi_v2::Darwin_x86_64, "Darwin_x86_64", "darwin_x86_64", darwin, 64},
      {Abi_v2::Linux_arm64, "Linux_arm64", "linux_arm64", linux_, 64},
      {Abi_v2::Linux_arm32v6, "Linux_arm32v6", "linux_arm32v6", linux_, 32},
      {Abi_v2::Linux_arm32v7, "Linux_arm32v7", "linux_arm32v7", linux_, 32},
      {Abi_v2::Linux_x86_64, "Linux_x86_64", "linux_x86_64", linux_, 64},
      {Abi_v2::Linux_x86, "Linux_x86", "linux_x86", linux_, 32},
      {Abi_v2::Windows_x86_64, "Windows_x86_64", "windows_x86_64", windows, 64},
      {Abi_v2::Windows_x86, "Windows_x86", "windows_x86", windows, 32},
      {Abi_v2::Windows_arm64, "Windows_arm64", "windows_arm64", windows, 64},
      {Abi_v2::Windows_arm32, "Windows_arm32", "windows_arm32", windows, 32},
  };
  // This must stop the test on failure, because the loop below uses row positions to index
  // values() and would read past the end of a shorter vector.
  ASSERT_EQ(api::abi_v2::values().size(), std::size(rows));
  for (int i = 0; i < static_cast<int>(std::size(rows)); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(api::abi_v2::values()[static_cast<std::size_t>(i)], row.abi);
    EXPECT_EQ(api::abi_v2::to_enum(row.abi), i);
    // of_enum gives an optional; comparing it with a plain enumerator is false when it is empty,
    // so no separate check for a value is needed.
    EXPECT_EQ(api::abi_v2::of_enum(i), row.abi);
    EXPECT_EQ(api::abi_v2::to_string(row.abi), row.name);
    EXPECT_EQ(api::abi_v2::show(row.abi), row.name);
    EXPECT_EQ(api::abi_v2::to_canonical_string(row.abi), row.canonical);
    EXPECT_EQ(api::abi_v2::of_string(row.name), row.abi);
    EXPECT_EQ(api::abi_v2::word_size(row.abi), row.word_size);
    EXPECT_EQ(api::abi_v2::is_android(row.abi), row.family == android);
    EXPECT_EQ(api::abi_v2::is_darwin(row.abi), row.family == darwin);
    EXPECT_EQ(api::abi_v2::is_linux(row.abi), row.family == linux_);
    EXPECT_EQ(api::abi_v2::is_windows(row.abi), row.family == windows);
  }
}

TEST(AbiV2, OfStringRefusesEverythingButTheCapitalisedNames) {
  // Lower case, upper case, the empty text and a trailing space: the match is exact, with no case
  // folding or trimming.
  for (const char* text : {"windows_x86_64", "WINDOWS_X86_64", "", "Windows_x86_64 "}) {
    SCOPED_TRACE(text);
    const auto abi = api::abi_v2::of_string(text);
    // The error is read next, which makes sense only when the result holds no value.
    ASSERT_FALSE(abi);
    EXPECT_EQ(abi.error().message, std::string("Unknown v2 ABI: ") + text);
  }
}

TEST(AbiV2, OfEnumOutsideTheRangeIsNone) {
  // -1 and 15 are the nearest integers outside the range 0 to 14.
  for (int index : {-1, 15, 1000}) EXPECT_EQ(api::abi_v2::of_enum(index), std::nullopt) << index;
  EXPECT_EQ(api::abi_v2::min, 0);
  EXPECT_EQ(api::abi_v2::max, 14);
  EXPECT_LT(api::abi_v2::compare(Abi_v2::Linux_x86, Abi_v2::Windows_x86_64), 0);
  EXPECT_EQ(api::abi_v2::compare(Abi_v2::Linux_x86, Abi_v2::Linux_x86), 0);
}

}  // namespace
