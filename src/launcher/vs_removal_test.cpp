/*
 * Checks the removal of Visual Studio traces at three levels: a single PATH entry, a whole PATH
 * value, and a full environment. The Windows path style is passed explicitly throughout, so
 * backslashes, semicolons and case-insensitive matching apply whatever the host is. The last two
 * tests run the complete removal, once with a PATH and once without.
 */
#include "launcher/vs_removal.hpp"

#include <gtest/gtest.h>

namespace with_velq {
namespace {

using base::PathStyle;

TEST(VsRemoval, RecognisesVisualStudioPathEntries) {
  struct Case {
    const char* entry;
    bool removed;
  };
  // Rows come in near-miss pairs that mark the edge of each pattern. Common7\IDE with a trailing
  // backslash is kept because no fragment pattern covers it, while MSBuild\Current\Bin with one is
  // still caught. Framework64 goes but Framework stays, and Common7\IDEA is not mistaken for
  // Common7\IDE.
  const Case cases[] = {
      {R"(C:\VS\Common7\IDE)", true},
      {R"(C:\VS\common7\ide)", true},
      {R"(C:\VS\Common7\IDE\)", false},  // the suffix must end the entry
      {R"(C:\VS\Common7\Tools)", true},
      {R"(C:\VS\MSBuild\Current\Bin)", true},
      {R"(C:\VS\MSBuild\Current\Bin\)", true},  // then it is the fragment test's
      {R"(C:\VS\MSBuild\Current\Bin\amd64)", true},
      {R"(C:\VS\VC\Tools\MSVC\14.29\bin\Hostx64\x64)", true},
      {R"(C:\Program Files (x86)\Windows Kits\10\bin)", false},
      {R"(C:\Program Files (x86)\Windows Kits\10\bin\10.0.19041.0\x64)", true},
      {R"(C:\Windows\Microsoft.NET\Framework64\v4.0.30319)", true},
      {R"(C:\Windows\Microsoft.NET\Framework\v4.0.30319)", false},
      {R"(C:\msys64\usr\bin)", false},
      {R"(C:\Users\me\Common7\IDEA)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(is_microsoft_visual_studio_entry(c.entry, PathStyle::windows), c.removed);
  }
}

TEST(VsRemoval, PrunedPathKeepsOrderAndDropsEmptyPieces) {
  struct Case {
    const char* path;
    const char* pruned;
  };
  // The first row has empty pieces in the middle and at the end, and both vanish without leaving a
  // separator. The third loses its only entry and becomes an empty value.
  const Case cases[] = {
      {R"(C:\a;;C:\b;)", R"(C:\a;C:\b)"},
      {R"(C:\VS\Common7\IDE;C:\a;C:\VS\VC\Tools\MSVC\14\bin;C:\b)", R"(C:\a;C:\b)"},
      {R"(C:\VS\Common7\IDE)", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(prune_path_value_of_microsoft_visual_studio(c.path, PathStyle::windows), c.pruned);
  }
}

TEST(VsRemoval, RemovesThePromptVariablesAndPathEntries) {
  Map_env env(
      {
          {"VSINSTALLDIR", R"(C:\VS\)"},
          {"INCLUDE", R"(C:\VS\include)"},
          {"LIB", R"(C:\VS\lib)"},
          {"DevEnvDir", R"(C:\VS\Common7\IDE\)"},
          {"CMAKE_GENERATOR_INSTANCE_RECOMMENDED", R"(C:\VS)"},
          {"VSCMD_ARG_TGT_ARCH", "x64"},
          {"VSCMD_VER", "17.0"},
          {"vscmd_lower", "kept"},
          {"MY_VSCMD_", "kept"},
          {"PATH", R"(C:\VS\Common7\IDE;C:\tools;;C:\VS\VC\Tools\MSVC\14\bin\Hostx64\x64;)"},
      },
      PathStyle::windows);
  ASSERT_TRUE(remove_microsoft_visual_studio_entries(env));
  for (const char* gone :
       {"VSINSTALLDIR", "INCLUDE", "LIB", "DevEnvDir", "CMAKE_GENERATOR_INSTANCE_RECOMMENDED",
        "VSCMD_ARG_TGT_ARCH", "VSCMD_VER"})
    EXPECT_FALSE(env.get(gone)) << gone;
  // The prefix must match in upper case and at the very start of the name, so these two near
  // misses stay.
  EXPECT_EQ(env.get("vscmd_lower"), "kept");
  EXPECT_EQ(env.get("MY_VSCMD_"), "kept");
  // Of the five pieces, two are Visual Studio directories and two are empty, which leaves one.
  EXPECT_EQ(env.get("PATH"), R"(C:\tools)");
}

TEST(VsRemoval, UnsetPathIsAnErrorAfterTheVariablesWent) {
  Map_env env({{"VSINSTALLDIR", "x"}, {"VSCMD_VER", "17"}}, PathStyle::windows);
  auto r = remove_microsoft_visual_studio_entries(env);
  ASSERT_FALSE(r);
  // PATH is handled last, so the call fails although the variables checked below are already gone.
  EXPECT_EQ(r.error().message, "environment variable PATH: undefined");
  EXPECT_FALSE(env.get("VSINSTALLDIR"));
  EXPECT_FALSE(env.get("VSCMD_VER"));
}

}  // namespace
}  // namespace with_velq
