/*
 * Pins the numeric values of the Windows members, checks what the program reports about its own
 * build, and runs the name composition over a table of pairs. The first part is settled at compile
 * time, so a moved member stops the build.
 */
#include "runtime/c_abi/c_abi.hpp"

#include <gtest/gtest.h>

#include "common/base/path.hpp"

namespace velq_c_probe::c_abi {
namespace {

// The positions of the Windows members are part of each version's contract.
static_assert(static_cast<int>(v1::Os::Windows) == 4);
// V2 adds `FreeBSD` after the existing members, which keeps this value equal to V1's.
static_assert(static_cast<int>(v2::Os::Windows) == 4);
// V3 places its new systems ahead of `Windows`, which moves it to 9.
static_assert(static_cast<int>(v3::Os::Windows) == 9);
static_assert(static_cast<int>(v1::Abi::Windows_x86_64) == 10);
// One more than in V1, because `Linux_arm32v6` is inserted before it.
static_assert(static_cast<int>(v2::Abi::Windows_x86_64) == 11);
static_assert(static_cast<int>(v3::Abi::Windows_x86_64) == 19);

TEST(CAbi, ReportsTheCompilerThatBuiltThisProgram) {
  // The host's path style chooses the expected target, so the test holds for x86_64 builds on
  // Windows and Linux.
  const bool windows = base::host_style == base::PathStyle::windows;
  const std::string expected = windows ? "windows_x86_64" : "linux_x86_64";
  EXPECT_EQ(v1::get_abi_name(), expected);
  EXPECT_EQ(v2::get_abi_name(), expected);
  EXPECT_EQ(v3::get_abi_name(), expected);
  EXPECT_EQ(v1::get_abi(), windows ? v1::Abi::Windows_x86_64 : v1::Abi::Linux_x86_64);
  EXPECT_EQ(v2::get_abi(), windows ? v2::Abi::Windows_x86_64 : v2::Abi::Linux_x86_64);
  EXPECT_EQ(v3::get_abi(), windows ? v3::Abi::Windows_x86_64 : v3::Abi::Linux_x86_64);
  EXPECT_EQ(v1::get_os(), windows ? v1::Os::Windows : v1::Os::Linux);
  EXPECT_EQ(v3::get_os(), windows ? v3::Os::Windows : v3::Os::Linux);
}

// Covers the three ARM names that gain a version, names that stay as composed, and pairs without a
// row.
TEST(CAbi, NamesOfProbedTargets) {
  struct Case {
    const char* os;
    const char* arch;
    const char* name;  // nullptr: unsupported
  };
  const Case cases[] = {
      {"windows", "x86_64", "windows_x86_64"},
      {"windows", "arm64", "windows_arm64"},
      {"windows", "x86", "windows_x86"},
      {"linux", "x86_64", "linux_x86_64"},
      {"linux", "arm32", "linux_arm32v7"},
      {"android", "arm64", "android_arm64v8a"},
      {"android", "arm32", "android_arm32v7a"},
      {"darwin", "arm64", "darwin_arm64"},
      {"darwin", "x86", nullptr},
      {"unknown", "x86_64", nullptr},
      {"linux", "unknown", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.os) + " " + c.arch);
    auto name = abi_name_of(c.os, c.arch);
    if (c.name) {
      EXPECT_EQ(name, c.name);
    } else {
      // Must be an assertion that stops the test, since the next line reads an error that a
      // successful result does not hold.
      ASSERT_FALSE(name);
      EXPECT_NE(name.error().message.find("is not supported"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace velq_c_probe::c_abi
