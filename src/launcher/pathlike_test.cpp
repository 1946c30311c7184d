/*
 * Checks the pure helpers against tables of inputs, then runs the prefix and program steps over
 * variables held in memory. The Windows style is passed explicitly where it matters, so the
 * expected values do not depend on the host. The case runner applies the prefix step before the
 * program step on one Path_vars, which lets both share one probed separator. The last tests call
 * Path_vars directly, for removal of variables and for a missing PATH.
 */
#include "launcher/pathlike.hpp"

#include <gtest/gtest.h>

#include <map>

namespace with_velq {
namespace {

using base::PathStyle;

TEST(Pathlike, ProbesTheSeparatorFromPath) {
  struct Case {
    PathStyle style;
    const char* path;
    const char* sep;
  };
  // The style decides how a drive letter is taken: C:/a gives ":" in the POSIX style, where "C" is
  // an ordinary entry, while c:/a gives ";" in the Windows style. In "/usr/bin:c" the letter comes
  // last with no ":" after it, so the list is still split at ":".
  const Case cases[] = {
      {PathStyle::windows, R"(C:\a;C:\b)", ";"},
      {PathStyle::windows, "/a:/b", ":"},
      {PathStyle::windows, "/a", ";"},
      {PathStyle::windows, "", ";"},
      {PathStyle::windows, "a;b:c", ";"},
      // A drive path is never cut at its own ":".
      {PathStyle::windows, R"(C:\a)", ";"},
      {PathStyle::windows, "c:/a", ";"},
      {PathStyle::windows, R"(C:\a:D:\b)", ";"},
      {PathStyle::windows, R"(/usr/bin:C:\a)", ";"},
      {PathStyle::windows, "/usr/bin:c", ":"},
      {PathStyle::posix, "/a:/b", ":"},
      {PathStyle::posix, "C:/a", ":"},
      {PathStyle::posix, "/a", ";"},
  };
  for (const auto& c : cases) EXPECT_EQ(probe_sep_of(c.path, c.style), c.sep) << c.path;
}

TEST(Pathlike, ReadsPathsAsThePathLibraryDoes) {
  struct Case {
    PathStyle style;
    const char* text;
    std::optional<std::string> read;
  };
  const Case cases[] = {
      {PathStyle::windows, "C:/a//b", R"(C:\a\b)"},
      {PathStyle::windows, R"(\\server\share\x)", R"(\\server\share\x)"},
      {PathStyle::windows, R"(C:\a\\\b\)", R"(C:\a\b\)"},
      {PathStyle::windows, "", std::nullopt},
      {PathStyle::windows, std::string_view("a\0b", 3).data(), "a"},
      {PathStyle::posix, "/a//b/", "/a/b/"},
      {PathStyle::posix, R"(a\b)", R"(a\b)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_path(c.text, c.style), c.read);
  }
  // The explicit length keeps the NUL byte inside the text. Passed through the table's const
  // char*, the same literal ends at that byte and reads as "a".
  EXPECT_EQ(read_path(std::string_view("a\0b", 3), PathStyle::posix), std::nullopt);
}

TEST(Pathlike, PrefixTestStopsAtSegmentBoundaries) {
  struct Case {
    const char* p;
    const char* e;
    bool prefix;
  };
  const Case cases[] = {
      {R"(C:\A)", R"(C:\A)", true},       {R"(C:\A)", R"(C:\A\bin)", true},
      {R"(C:\A)", R"(C:\A2\bin)", false}, {R"(C:\A\)", R"(C:\A\bin)", true},
      {R"(C:\A\)", R"(C:\A)", false},     {R"(C:\Libs)", R"(c:\libs\bin)", false},
      {R"(C:\A)", R"(C:\)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.p) + " " + c.e);
    EXPECT_EQ(is_path_prefix(c.p, c.e, PathStyle::windows), c.prefix);
  }
}

// One run of the two steps over a Windows environment, compared variable by
// variable; a variable expected as "" must be unset.
struct Case {
  const char* name;
  std::map<std::string, std::string> before;
  std::map<std::string, std::string> after;
};

void run_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<base::EnvMap::Entry> entries(c.before.begin(), c.before.end());
    Map_env env(base::EnvMap(entries, PathStyle::windows));
    // Made anew for each case, because the separator it probes is kept for its lifetime and would
    // carry over from one PATH to the next.
    Path_vars vars(env);
    // A fatal assertion returns from this helper, so the cases after a failing one are not run.
    ASSERT_TRUE(vars.set_3p_prefix_entries());
    ASSERT_TRUE(vars.set_3p_program_entries());
    // Only the variables named in the expected map are compared; a case says nothing about others
    // that changed.
    for (const auto& [name, value] : c.after) {
      if (value.empty())
        EXPECT_FALSE(env.get(name)) << name;
      else
        EXPECT_EQ(env.get(name), value) << name;
    }
  }
}

// In the first case C:\B is handled first and PATH becomes C:\B\bin;C:\Windows;C:\A\bin\sub. Then
// C:\A prunes the last entry and goes in front, giving C:\A\bin;C:\B\bin;C:\Windows. In the nested
// case C:\A\B\bin is added first and then pruned as an entry below C:\A, so only C:\A\bin remains
// of the two.
TEST(Pathlike, ExtraPrefixDirectories) {
  // In the LIBRARY_PATH case the value splits at ":" into "D", "\lib", "C" and "\A\lib". None of
  // these begins with C:\A, so all are kept and joining them restores the old text behind the new
  // entry. With nothing listed no pruning runs, which is why even the empty pieces stay in the
  // last case.
  run_cases({
      {"two prefixes keep their listed order in every variable",
       {{"VELQ_3P_PREFIX_PATH", R"(C:\A;C:\B)"},
        {"PATH", R"(C:\Windows;C:\A\bin\sub)"},
        {"INCLUDE", R"(C:\inc)"},
        {"LIB", R"(C:\B\lib)"}},
       {{"PATH", R"(C:\A\bin;C:\B\bin;C:\Windows)"},
        {"INCLUDE", R"(C:\A\include;C:\B\include;C:\inc)"},
        {"LIB", R"(C:\A\lib;C:\B\lib)"},
        {"CPATH", R"(C:\A\include;C:\B\include)"},
        {"PKG_CONFIG_PATH", R"(C:\A\lib\pkgconfig;C:\B\lib\pkgconfig)"},
        {"COMPILER_PATH", R"(C:\A\include:C:\B\include)"},
        {"LIBRARY_PATH", R"(C:\A\lib:C:\B\lib)"}}},
      {"an entry naming the prefix goes, a sibling with a longer name stays",
       {{"VELQ_3P_PREFIX_PATH", R"(C:\A)"}, {"PATH", R"(C:\A;C:\A2\bin;C:\A\x\y)"}},
       {{"PATH", R"(C:\A\bin;C:\A2\bin)"}}},
      {"a prefix below an earlier one is pruned again when that one is handled",
       {{"VELQ_3P_PREFIX_PATH", R"(C:\A;C:\A\B)"}, {"PATH", R"(C:\x;C:\y)"}},
       {{"PATH", R"(C:\A\bin;C:\x;C:\y)"}, {"INCLUDE", R"(C:\A\include)"}}},
      {"drive-letter entries of ':'-lists survive and join back",
       {{"VELQ_3P_PREFIX_PATH", R"(C:\A)"},
        {"PATH", R"(C:\x)"},
        {"LIBRARY_PATH", R"(D:\lib:C:\A\lib)"}},
       {{"LIBRARY_PATH", R"(C:\A\lib:D:\lib:C:\A\lib)"}}},
      {"a trailing backslash prunes entries below, not the directory itself",
       {{"VELQ_3P_PREFIX_PATH", R"(C:\A\)"}, {"PATH", R"(C:\A;C:\A\old)"}},
       {{"PATH", R"(C:\A\bin;C:\A)"}}},
      {"letter case counts",
       {{"VELQ_3P_PREFIX_PATH", R"(C:\Libs)"}, {"PATH", R"(c:\libs\bin;C:\x)"}},
       {{"PATH", R"(C:\Libs\bin;c:\libs\bin;C:\x)"}}},
      {"a PATH of one drive path keeps ';' as the probed separator",
       {{"VELQ_3P_PREFIX_PATH", R"(C:\A)"}, {"PATH", R"(C:\x)"}},
       {{"PATH", R"(C:\A\bin;C:\x)"}, {"PKG_CONFIG_PATH", R"(C:\A\lib\pkgconfig)"}}},
      {"a ':' PATH makes ':' the probed separator",
       {{"VELQ_3P_PREFIX_PATH", R"(C:\A)"}, {"PATH", "/usr/bin:/bin"}},
       {{"PATH", R"(C:\A\bin:/usr/bin:/bin)"}, {"CPATH", R"(C:\A\include)"}}},
      {"empty pieces and NUL are skipped; forward slashes read as backslashes",
       {{"VELQ_3P_PREFIX_PATH", ";NUL;;C:/A;"}, {"PATH", R"(C:\A\bin;C:\x)"}},
       {{"PATH", R"(C:\A\bin;C:\x)"}, {"INCLUDE", R"(C:\A\include)"}}},
      {"a relative prefix is applied as written",
       {{"VELQ_3P_PREFIX_PATH", "deps"}, {"PATH", R"(C:\x;deps\bin)"}},
       {{"PATH", R"(deps\bin;C:\x)"}}},
      {"nothing listed: nothing changes",
       {{"PATH", R"(C:\x;;C:\y;)"}, {"INCLUDE", R"(C:\inc;;)"}},
       {{"PATH", R"(C:\x;;C:\y;)"}, {"INCLUDE", R"(C:\inc;;)"}}},
  });
}

// For C:\P;C:\Q;C:\P the steps give C:\P;C:\x, then C:\Q;C:\P;C:\x, then C:\P;C:\Q;C:\x: each turn
// prunes the directory before putting it in front. Program directories end up before prefix ones
// because their step runs second.
TEST(Pathlike, ExtraProgramDirectories) {
  run_cases({
      {"listed twice: once, in front",
       {{"VELQ_3P_PROGRAM_PATH", R"(C:\P;C:\Q;C:\P)"}, {"PATH", R"(C:\x;C:\P)"}},
       {{"PATH", R"(C:\P;C:\Q;C:\x)"}}},
      {"directories below a program directory stay",
       {{"VELQ_3P_PROGRAM_PATH", R"(C:\P)"}, {"PATH", R"(C:\P\sub;C:/P)"}},
       {{"PATH", R"(C:\P;C:\P\sub)"}}},
      {"program directories come before prefix directories",
       {{"VELQ_3P_PROGRAM_PATH", R"(C:\P)"},
        {"VELQ_3P_PREFIX_PATH", R"(C:\A)"},
        {"PATH", R"(C:\x;C:\y)"}},
       {{"PATH", R"(C:\P;C:\A\bin;C:\x;C:\y)"}}},
  });
}

TEST(Pathlike, PruningAwayEveryEntryRemovesTheVariable) {
  Map_env env({{"CPATH", R"(C:\A\include;;C:\A\x)"}, {"LIB", ""}}, PathStyle::windows);
  Path_vars vars(env);
  // Rejects every entry, so the pruned value is empty and the variable gets unset. Calling
  // prune_envvar with its own separator needs no PATH.
  auto none = [](std::string_view) { return false; };
  ASSERT_TRUE(vars.prune_envvar(none, ";", "CPATH"));
  EXPECT_FALSE(env.get("CPATH"));
  // An empty value is left as it is.
  ASSERT_TRUE(vars.prune_envvar(none, ";", "LIB"));
  EXPECT_EQ(env.get("LIB"), "");
}

TEST(Pathlike, UnsetPathFailsTheProbeOnce) {
  Map_env env({{"VELQ_3P_PREFIX_PATH", R"(C:\A)"}}, PathStyle::windows);
  Path_vars vars(env);
  auto r = vars.set_3p_prefix_entries();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "environment variable PATH: undefined");
  // The probe keeps its answer for the run, even once PATH is there.
  ASSERT_TRUE(env.set("PATH", "C:\\x"));
  // No program directory is listed and PATH is now set, so this failure can come only from the
  // kept probe result.
  auto again = vars.set_3p_program_entries();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "environment variable PATH: undefined");
}

TEST(Pathlike, ProgramStepNeedsPathEvenWithNothingListed) {
  Map_env env({}, PathStyle::windows);
  Path_vars vars(env);
  // With no prefix listed the loop body never runs, so PATH is not asked for; the program step
  // probes first and fails.
  EXPECT_TRUE(vars.set_3p_prefix_entries());
  EXPECT_FALSE(vars.set_3p_program_entries());
}

}  // namespace
}  // namespace with_velq
