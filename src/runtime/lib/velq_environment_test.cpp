/*
 * Checks the environment helpers, mostly with tables of cases that name the path style, so Windows
 * rules are tested on POSIX hosts and the other way round. The tests work on in-memory
 * environments, which keeps the variables of the test process out of the results. The
 * set_msys2_entries tests hold on to the environment they pass to the context and then read the
 * effects from it.
 */
#include "runtime/lib/velq_environment.hpp"

#include <gtest/gtest.h>

#include "common/platform/env.hpp"
#include "common/platform/process.hpp"
#include "test_host.hpp"

namespace velq_environment {
namespace {

using base::PathStyle;
using runtime_test::host_of;
using runtime_test::Vars;

// Each row gives the guard before the call, the expected answer and the guard afterwards. Where
// the answer is false the variable ends up holding this process's id; where it is true it must be
// unchanged.
TEST(NestingGuard, TakesTheGuardOnlyWhenNoOtherProcessHoldsIt) {
  const std::string own = std::to_string(platform::process::current_pid());
  struct Case {
    std::optional<std::string> before;
    bool nested;
    std::optional<std::string> after;
  };
  // Putting "1" in front of the own id gives a text one digit longer, which can never equal it: 42
  // becomes 142. The last row shows that a guard set to the empty string counts as held, unlike an
  // unset one.
  const Case cases[] = {
      {std::nullopt, false, own},   {"0", false, own}, {own, false, own},
      {"1" + own, true, "1" + own}, {"", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before.value_or("(unset)"));
    platform::env::Map_env env{base::EnvMap()};
    // Skipping the set keeps "unset" distinct from "set to empty", which have opposite outcomes.
    if (c.before) {
      ASSERT_TRUE(env.set(guard_variable, *c.before));
    }
    EXPECT_EQ(mark_velq_mutating_ancestor_process(env), c.nested);
    EXPECT_EQ(env.get(guard_variable), c.after);
    // A second call in the holder gives the same answer.
    EXPECT_EQ(mark_velq_mutating_ancestor_process(env), c.nested);
  }
}

// The same kind of mismatch in letter case is tried under both styles: it matches on Windows and
// fails on POSIX. The empty part matches in all three ways.
TEST(PathTests, CompareCaseInsensitivelyOnlyOnWindows) {
  struct Case {
    PathStyle style;
    const char* path;
    const char* part;
    bool contains, starts, ends;
  };
  const Case cases[] = {
      {PathStyle::windows, "C:\\Program Files\\Microsoft Visual Studio\\2022",
       "microsoft visual studio", true, false, false},
      {PathStyle::windows, "C:\\Program Files\\Microsoft Visual Studio\\2022", "c:\\program", true,
       true, false},
      {PathStyle::windows, "C:\\VS\\Common7\\IDE", "\\common7\\ide", true, false, true},
      {PathStyle::windows, "C:\\VS", "", true, true, true},
      {PathStyle::posix, "/opt/Microsoft/bin", "microsoft", false, false, false},
      {PathStyle::posix, "/opt/Microsoft/bin", "/Microsoft/bin", true, false, true},
      {PathStyle::posix, "/opt", "", true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " / " + c.part);
    EXPECT_EQ(path_contains(c.path, c.part, c.style), c.contains);
    EXPECT_EQ(path_starts_with(c.path, c.part, c.style), c.starts);
    EXPECT_EQ(path_ends_with(c.path, c.part, c.style), c.ends);
  }
  // Only ASCII letters are lowered: C and B change, while the Ä stays as it is.
  EXPECT_EQ(platform_path_norm("C:\\ÄB", PathStyle::windows), "c:\\Äb");
  EXPECT_EQ(platform_path_norm("/Ab", PathStyle::posix), "/Ab");
}

// Each row holds a PATH value and what must be left of it, with the kept entries in their old
// order.
TEST(PrunePath, RemovesOnlyTheDistributionsMsys2Entries) {
  struct Case {
    PathStyle style;
    const char* subsystem;
    const char* before;
    const char* after;
  };
  // In the first row the empty entries, the usr\bin entry in mixed case and the clang64 entry go.
  // The msys64 entry stays because its directory is not named MSYS2, the mingw64 one because it is
  // not the subsystem asked for, and the last because its trailing separator defeats the suffix
  // match. In the POSIX row the lower-case msys2 entry stays, since case counts there.
  const Case cases[] = {
      {PathStyle::windows, "clang64",
       "C:\\a;;C:\\x\\msys2\\USR\\BIN;D:\\MSYS2\\clang64\\bin;C:\\msys64\\usr\\bin;"
       "E:\\MSYS2\\mingw64\\bin;F:\\MSYS2\\usr\\bin\\;",
       "C:\\a;C:\\msys64\\usr\\bin;E:\\MSYS2\\mingw64\\bin;F:\\MSYS2\\usr\\bin\\"},
      {PathStyle::windows, "mingw32", "C:\\x;C:\\MSYS2\\mingw32\\bin;C:\\MSYS2\\clang64\\bin",
       "C:\\x;C:\\MSYS2\\clang64\\bin"},
      {PathStyle::windows, "clang64", "a;;b;", "a;b"},
      {PathStyle::windows, "clang64", "", ""},
      {PathStyle::posix, "clang64", "/a::/x/MSYS2/usr/bin:/x/msys2/usr/bin:/y/MSYS2/clang64/bin",
       "/a:/x/msys2/usr/bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    EXPECT_EQ(prune_path_value_of_msys2(c.before, c.subsystem, c.style), c.after);
  }
}

TEST(Msys2Flavours, OneRowPerWindowsAbi) {
  struct Case {
    const char* abi;
    std::vector<std::pair<std::string, std::string>> variables;  // empty: no row
  };
  // The expected lists also fix the order of the variables, because vectors of pairs are compared
  // element by element. "Windows_x86_64" differs from a known name only in its first letter and
  // must find no row.
  const Case cases[] = {
      {"windows_x86_64",
       {{"MSYSTEM", "CLANG64"},
        {"MSYSTEM_CARCH", "x86_64"},
        {"MSYSTEM_CHOST", "x86_64-w64-mingw32"},
        {"MSYSTEM_PREFIX", "/clang64"},
        {"MINGW_CHOST", "x86_64-w64-mingw32"},
        {"MINGW_PREFIX", "/clang64"},
        {"MINGW_PACKAGE_PREFIX", "mingw-w64-clang-x86_64"},
        {"MSYS2_ARG_CONV_EXCL", "*"}}},
      {"windows_arm64",
       {{"MSYSTEM", "CLANGARM64"},
        {"MSYSTEM_CARCH", "aarch64"},
        {"MSYSTEM_CHOST", "aarch64-w64-mingw32"},
        {"MSYSTEM_PREFIX", "/clangarm64"},
        {"MINGW_CHOST", "aarch64-w64-mingw32"},
        {"MINGW_PREFIX", "/clangarm64"},
        {"MINGW_PACKAGE_PREFIX", "mingw-w64-clang-aarch64"},
        {"MSYS2_ARG_CONV_EXCL", "*"}}},
      {"windows_x86",
       {{"MSYSTEM", "MINGW32"},
        {"MSYSTEM_CARCH", "i686"},
        {"MSYSTEM_CHOST", "i686-w64-mingw32"},
        {"MSYSTEM_PREFIX", "/mingw32"},
        {"MINGW_CHOST", "i686-w64-mingw32"},
        {"MINGW_PREFIX", "/mingw32"},
        {"MINGW_PACKAGE_PREFIX", "mingw-w64-i686"},
        {"MSYS2_ARG_CONV_EXCL", "*"}}},
      {"Windows_x86_64", {}},
      {"linux_x86_64", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.abi);
    auto flavour = msys2_flavour(c.abi);
    // Stops here on a mismatch; for the rows without variables, finding no flavour is the whole
    // test.
    ASSERT_EQ(flavour.has_value(), !c.variables.empty());
    if (flavour) {
      EXPECT_EQ(msys2_variables(*flavour), c.variables);
    }
  }
}

// The directory is msys64 here, not MSYS2: the front entries are built from whatever directory is
// given, while pruning looks for the fixed name.
TEST(Msys2Path, PutsMsys2InFront) {
  EXPECT_EQ(msys2_path_value("C:\\msys64", "clang64", "C:\\Windows", PathStyle::windows),
            "C:\\msys64\\clang64\\bin;C:\\msys64\\usr\\bin;C:\\Windows");
  // No empty last entry, which a POSIX shell would read as the current
  // directory.
  EXPECT_EQ(msys2_path_value("/m", "clang64", "", PathStyle::posix), "/m/clang64/bin:/m/usr/bin");
}

// The context's environment is the one the entries go to.
class SetMsys2Entries : public ::testing::Test {
 protected:
  // The caller keeps the shared pointer, so it can set PATH beforehand and read what the context's
  // user wrote afterwards. PATH is not among these variables.
  static std::shared_ptr<platform::env::Map_env> with_msys2(std::string dir) {
    return runtime_test::env_of({{"OmbrixOCamlVarsVersion", "2"},
                                 {"OmbrixOCamlVersion", "2.1.1"},
                                 {"OmbrixOCamlMSYS2Dir", std::move(dir)},
                                 {"HOME", "/nonexistent"}});
  }
};

// The old usr/bin entry of MSYS2 is pruned from the end and comes back in front, behind
// clang64/bin, so it appears once and /usr/bin ends up last.
TEST_F(SetMsys2Entries, SetsTheVariablesAndPath) {
  if (base::host_style == PathStyle::windows) GTEST_SKIP() << "POSIX path list below";
  auto env = with_msys2("/m/MSYS2");
  ASSERT_TRUE(env->set("PATH", "/usr/bin:/m/MSYS2/usr/bin"));
  velq_context::Context context(host_of(env));
  ASSERT_TRUE(set_msys2_entries(false, "windows_x86_64", context));
  EXPECT_EQ(env->get("MSYSTEM"), "CLANG64");
  EXPECT_EQ(env->get("MSYS2_ARG_CONV_EXCL"), "*");
  EXPECT_EQ(env->get("PATH"), "/m/MSYS2/clang64/bin:/m/MSYS2/usr/bin:/usr/bin");
  // A directory named MSYS2 is pruned again, so a second call keeps PATH.
  ASSERT_TRUE(set_msys2_entries(false, "windows_x86_64", context));
  EXPECT_EQ(env->get("PATH"), "/m/MSYS2/clang64/bin:/m/MSYS2/usr/bin:/usr/bin");
}

// The variables are still set when PATH is skipped. "unchanged" is no real path list, so any
// pruning or joining with new entries in front would show.
TEST_F(SetMsys2Entries, SkipPathChangesLeavesPath) {
  auto env = with_msys2("m");
  ASSERT_TRUE(env->set("PATH", "unchanged"));
  velq_context::Context context(host_of(env));
  ASSERT_TRUE(set_msys2_entries(true, "windows_x86", context));
  EXPECT_EQ(env->get("MSYSTEM"), "MINGW32");
  EXPECT_EQ(env->get("MINGW_PREFIX"), "/mingw32");
  EXPECT_EQ(env->get("PATH"), "unchanged");
}

// The lookup fails before the first variable is set, so MSYSTEM must still be unset after the
// error.
TEST_F(SetMsys2Entries, UnknownAbi) {
  auto env = with_msys2("m");
  velq_context::Context with(host_of(env));
  auto r = set_msys2_entries(false, "linux_x86_64", with);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "The target platform name 'linux_x86_64' is not a supported Windows platform");
  EXPECT_EQ(env->get("MSYSTEM"), std::nullopt);
  // Without an MSYS2 directory the ABI is not even looked at.
  auto plain =
      runtime_test::env_of({{"OmbrixOCamlVarsVersion", "2"}, {"OmbrixOCamlVersion", "2.1.1"}});
  velq_context::Context without(host_of(plain));
  EXPECT_TRUE(set_msys2_entries(false, "linux_x86_64", without));
  EXPECT_EQ(plain->get("MSYSTEM"), std::nullopt);
}

// The ABI is a supported one, so the call gets past the flavour lookup and fails only when pruning
// asks for PATH.
TEST_F(SetMsys2Entries, UnsetPathIsAnError) {
  velq_context::Context context(host_of(with_msys2("m")));
  auto r = set_msys2_entries(false, "windows_x86_64", context);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "environment variable PATH: undefined");
}

TEST(EnvExeWrapper, EmptyOrMsys2Env) {
  const Vars base{{"OmbrixOCamlVarsVersion", "2"}, {"OmbrixOCamlVersion", "2.1.1"}};
  struct Case {
    PathStyle style;
    const char* msys2;  // nullptr: none
    std::vector<std::string> expected;
  };
  // The rows cover no directory, which gives an empty prefix, and one directory per style: the
  // Windows result ends in env.exe and the POSIX one in plain env.
  const Case cases[] = {
      {PathStyle::windows, nullptr, {}},
      {PathStyle::windows, "C:\\msys64", {"C:\\msys64\\usr\\bin\\env.exe"}},
      {PathStyle::posix, "/opt/msys2", {"/opt/msys2/usr/bin/env"}},
  };
  for (const auto& c : cases) {
    Vars vars = base;
    // A null entry leaves the variable out altogether, which is how the context comes to report no
    // MSYS2 directory.
    if (c.msys2) vars.emplace("OmbrixOCamlMSYS2Dir", c.msys2);
    velq_context::Context context(host_of(vars, c.style));
    EXPECT_EQ(env_exe_wrapper(context), c.expected);
  }
}

}  // namespace
}  // namespace velq_environment
