// The compiler environment cache of with-velq: detection through MSYS2's
// dash on a miss, the entry it writes, hits that run no detection, and the
// errors of a failed detection or a malformed entry.
#include <gtest/gtest.h>

#include <functional>

#include "common/base/path.hpp"
#include "common/base/path_list.hpp"
#include "common/platform/files.hpp"
#include "launcher/compiler_cache.hpp"
#include "launcher_fixture.hpp"

namespace launcher_test {
namespace {

using Lines = std::vector<std::string>;

using LauncherCache = Program_test;

// A string rather than a character, so that it can be added between string literals.
const std::string sep(1, base::path_list_sep());

// Runs the same shim twice in one installation. The first run has to detect, save an entry and
// apply it; the second has to reach the same tool environment from the entry alone, which shows as
// a dash log that stays at one line.
TEST_F(LauncherCache, MissDetectsOnceAndHitsReadTheEntry) {
  Installation inst;
  inst.env.set("LAUNCHER_TEST_DETECTED", fixture("detected.sexp"));
  inst.env.set("VELQ_BUILD_TRACE", "ON");
  auto dune = inst.shim("bin", "dune");
  // Kept for the last check: both runs must start from the same PATH, since another PATH would
  // select another entry and turn the expected hit into a miss.
  const std::string path_before = inst.env.get("PATH").value_or("");

  auto first = inst.run({dune});
  ASSERT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(inst.log("dash").size(), 1u);
  ASSERT_EQ(inst.cache_entries().size(), 1u);
  const std::string entry = base::path::join(inst.cache_dir(), inst.cache_entries()[0]);
  EXPECT_TRUE(contains(first.err, "[INFO] Saving compiler cache entry " + entry)) << first.err;
  EXPECT_EQ(inst.cache_entries()[0].size(), 64u + 5u);

  const std::string text = test_support::read_file(entry);
  EXPECT_TRUE(contains(text, "(PATH_COMPILER /vs/VC/Tools/MSVC/14.38/bin/Hostx64/x64)")) << text;
  EXPECT_TRUE(contains(text, R"("C:\\VS\\VC\\include;C:\\Kits\\include")")) << text;
  // An empty value is still written to the entry, yet the tool must not see the variable at all,
  // as the WindowsSdkDir count further down checks.
  EXPECT_TRUE(contains(text, R"((WindowsSdkDir ""))")) << text;
  for (const char* dropped : {"cl.exe", "VSCMD_VER", "second occurrence"})
    EXPECT_FALSE(contains(text, dropped)) << dropped;

  // What the detection itself was given, as opposed to what the tool receives later.
  auto detected_env = inst.recorded_env("dash");
  EXPECT_EQ(detected_env["VELQ_TARGET_ABI"], "windows_x86_64");
  EXPECT_EQ(detected_env["VELQ_BUILD_TRACE"], "ON");
  EXPECT_EQ(detected_env["TEMP"], short_form(inst.tmp));

  auto first_child = inst.recorded_env("tool");
  EXPECT_EQ(first_child["INCLUDE"], R"(C:\VS\VC\include;C:\Kits\include)");
  EXPECT_EQ(first_child["LIB"], R"(C:\VS\VC\lib)");
  EXPECT_EQ(first_child.count("CC"), 0u);
  EXPECT_EQ(first_child.count("WindowsSdkDir"), 0u);
  // PATH_COMPILER goes in front of the PATH the launcher had at that step.
  EXPECT_TRUE(first_child["PATH"].starts_with("/vs/VC/Tools/MSVC/14.38/bin/Hostx64/x64" + sep +
                                              native(inst.msys2 + "/clang64/bin") + sep))
      << first_child["PATH"];

  // Nothing has changed since the first run, so this one must be a hit: still one detection and
  // one entry.
  auto second = inst.run({dune});
  ASSERT_EQ(second.exit_code, 0) << second.err;
  EXPECT_EQ(inst.log("dash").size(), 1u);
  EXPECT_EQ(inst.cache_entries().size(), 1u);
  EXPECT_TRUE(contains(second.err, "[INFO] Loading compiler cache entry " + entry)) << second.err;
  auto second_child = inst.recorded_env("tool");
  EXPECT_EQ(second_child["INCLUDE"], first_child["INCLUDE"]);
  EXPECT_EQ(second_child["PATH"], first_child["PATH"]);
  EXPECT_EQ(inst.env.get("PATH"), path_before);
}

// Each case makes one ordinary run and then one with a single variable changed. Two detections and
// two entries mean that the variable takes part in choosing the entry; if it were ignored, the
// second run would be a hit and both counts would stay at 1.
TEST_F(LauncherCache, AnotherSituationIsAnotherEntry) {
  struct Case {
    const char* name;
    const char* variable;
    // A function, because two of the values depend on the installation, which is created anew for
    // each case.
    std::function<std::string(const Installation&)> value;
  };
  const Case cases[] = {
      {"another target ABI", "VELQ_TARGET_PLATFORM_OVERRIDE",
       [](const Installation&) { return std::string("windows_arm64"); }},
      {"another PATH", "PATH",
       [](const Installation& inst) {
         // The old PATH is kept behind the new directory, so programs found through it are still
         // found.
         return path_list({native("/opt/extra"), inst.env.get("PATH").value_or("")});
       }},
      {"another TEMP", "TEMP", [](const Installation& inst) { return inst.dir / "other-temp"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Installation inst;
    auto dune = inst.shim("bin", "dune");
    ASSERT_EQ(inst.run({dune}).exit_code, 0);
    auto run = inst.run({dune}, {{c.variable, c.value(inst)}});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(inst.log("dash").size(), 2u);
    EXPECT_EQ(inst.cache_entries().size(), 2u);
  }
}

// A detection that exits with a code becomes exit code 1 and a message naming that code. One that
// ends by a signal gives 128 plus the signal number, here 128 + 9 = 137, and no message.
TEST_F(LauncherCache, FailedDetectionWritesNoEntry) {
  struct Case {
    const char* end;
    int code;
    std::string err;
    bool signal;  // the detection ends by a signal, which only POSIX has
  };
  const Case cases[] = {
      {"107", 1, "FATAL: Compiler autodetection failed with exit code 107\n", false},
      {"kill", 137, "", true},
  };
  for (const auto& c : cases) {
    if (windows && c.signal) continue;
    SCOPED_TRACE(c.end);
    Installation inst;
    auto dune = inst.shim("bin", "dune");
    auto run = inst.run({dune}, {{"LAUNCHER_TEST_DASH_END", c.end}});
    EXPECT_EQ(run.exit_code, c.code);
    EXPECT_EQ(run.err, text_output(c.err));
    // With no entry left behind, a failure cannot be taken for a hit later on, and the tool must
    // not have started without its compiler environment.
    EXPECT_TRUE(inst.cache_entries().empty());
    EXPECT_TRUE(inst.log("tool").empty());
    // The detection directory is gone, also after the launcher ended at once.
    for (const auto& name : inst.temp_leftovers())
      EXPECT_FALSE(name.starts_with("withvelq-")) << name;
  }
}

TEST_F(LauncherCache, MalformedEntryFailsEveryRunNamingTheFile) {
  // In order: an unclosed list, a bare atom, a pair with two values, a list as value, two
  // top-level lists, and an empty file.
  const char* bad_entries[] = {
      "((PATH_COMPILER /x)", "PATH_COMPILER",           "((INCLUDE a b))",
      "((INCLUDE (a)))",     "((INCLUDE a)) ((LIB b))", "",
  };
  for (const char* bad : bad_entries) {
    SCOPED_TRACE(bad);
    Installation inst;
    auto dune = inst.shim("bin", "dune");
    // A good run first, because only the launcher knows the entry's file name; the test then
    // overwrites that file.
    ASSERT_EQ(inst.run({dune}).exit_code, 0);
    ASSERT_EQ(inst.cache_entries().size(), 1u);
    const std::string entry = base::path::join(inst.cache_dir(), inst.cache_entries()[0]);
    test_support::write_file(entry, bad);
    // The second attempt shows that the first failure neither repaired nor removed the entry.
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto run = inst.run({dune});
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_TRUE(run.err.starts_with("FATAL: " + entry + ": ")) << run.err;
    }
    EXPECT_EQ(test_support::read_file(entry), bad);
    // Both counts come from the good run alone: a malformed entry leads neither to a new detection
    // nor to a start of the tool.
    EXPECT_EQ(inst.log("dash").size(), 1u);
    EXPECT_EQ(inst.log("tool").size(), 1u);
  }
}

TEST_F(LauncherCache, OversizedEntryFailsNamingTheFile) {
  Installation inst;
  auto dune = inst.shim("bin", "dune");
  ASSERT_EQ(inst.run({dune}).exit_code, 0);
  ASSERT_EQ(inst.cache_entries().size(), 1u);
  const std::string entry = base::path::join(inst.cache_dir(), inst.cache_entries()[0]);
  // Well formed, but one byte over the bound.
  const std::string big =
      "((INCLUDE \"" + std::string(with_velq::max_cache_entry_bytes - 13, 'a') + "\"))";
  // The text around the value takes 11 characters before it and 3 after it, 14 in all, so a value
  // of the bound less 13 gives the bound plus 1.
  ASSERT_EQ(big.size(), with_velq::max_cache_entry_bytes + 1);
  test_support::write_file(entry, big);
  auto run = inst.run({dune});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.err.starts_with("FATAL: " + entry + ": ")) << run.err.substr(0, 500);
  // The message has to stay short, so it cannot repeat the entry's content.
  EXPECT_LT(run.err.size(), 1000u);
  EXPECT_EQ(inst.log("tool").size(), 1u);
}

// VSINSTALLDIR is set for the run to show that the launcher takes it away from the tool even when
// there is no detection to replace it.
TEST_F(LauncherCache, WithoutMsys2NoDetectionRuns) {
  Installation inst(Options().no_msys2());
  auto dune = inst.shim("bin", "dune");
  auto run = inst.run({dune}, {{"VSINSTALLDIR", "/opt/vs"}});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(inst.log("dash").empty());
  EXPECT_EQ(platform::files::exists(inst.cache_dir()), false);
  auto child = inst.recorded_env("tool");
  EXPECT_EQ(child.count("VSINSTALLDIR"), 0u);
  EXPECT_EQ(child.count("MSYSTEM"), 0u);
  // Without MSYS2 the tool runs directly, and TEMP keeps its value.
  EXPECT_TRUE(inst.log("env").empty());
  EXPECT_EQ(child["TEMP"], inst.tmp);
}

}  // namespace
}  // namespace launcher_test
