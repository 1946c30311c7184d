// with-velq's compiler detection with the real shell library, run by
// Debian's dash in place of MSYS2's: a cold cache detects once and saves the
// retained pairs, a warm one runs no detection, and refused VELQ_COMPILE_*
// settings are the launcher's detection failure.
#include <gtest/gtest.h>

#include "common/base/path.hpp"
#include "common/platform/exe_lookup.hpp"
#include "launcher_fixture.hpp"

namespace launcher_test {
namespace {

using LauncherDetection = Program_test;

constexpr const char* no_dash = "the Windows build's tests have no dash to run the shell library";

std::string on_path(const Installation& inst, std::string_view tool) {
  return platform::find_executable(tool, inst.env.get("PATH"))
      .value_or("(" + std::string(tool) + " not found)");
}

TEST_F(LauncherDetection, ColdStartDetectsWithTheRealLibraryWarmStartDoesNot) {
  if (windows) GTEST_SKIP() << no_dash;
  Installation inst(Options().with_real_dash());
  auto dune = inst.shim("bin", "dune");
  const std::map<std::string, std::string> debug{{"VELQ_BUILD_TRACE", "ON"},
                                                 {"VELQ_BUILD_TRACE_LEVEL", "2"}};

  auto first = inst.run({dune}, debug);
  ASSERT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(inst.log("dash").size(), 1u);
  // What the library detected, as the launcher read it: this machine's
  // system compiler (the target is a Windows one, so no -m32 or -melf flag).
  const std::string detected =
      "autodetect_compiler output vars:\n  CC=" + on_path(inst, "gcc") +
      "\n  CXX=" + on_path(inst, "g++") + "\n  CFLAGS=\n  CXXFLAGS=\n  AS=" + on_path(inst, "as") +
      "\n  ASFLAGS=\n  LD=" + on_path(inst, "ld") + "\n  LDFLAGS=\n  LDLIBS=\n";
  EXPECT_TRUE(contains(first.err, detected)) << first.err;
  EXPECT_TRUE(contains(first.err, "+: autodetect_compiler_system")) << first.err;
  // None of them is a Visual Studio variable: the entry is the empty list.
  ASSERT_EQ(inst.cache_entries().size(), 1u);
  const std::string entry = base::path::join(inst.cache_dir(), inst.cache_entries()[0]);
  EXPECT_EQ(test_support::read_file(entry), "()\n");
  EXPECT_EQ(inst.recorded_env("tool").count("CC"), 0u);

  auto second = inst.run({dune}, debug);
  ASSERT_EQ(second.exit_code, 0) << second.err;
  EXPECT_EQ(inst.log("dash").size(), 1u);
  EXPECT_TRUE(contains(second.err, "Loading compiler cache entry " + entry)) << second.err;
  EXPECT_FALSE(contains(second.err, "autodetect_compiler")) << second.err;
  EXPECT_EQ(inst.log("tool").size(), 2u);
  // Neither the launcher's detection directory nor the library's work
  // directory stays behind.
  for (const auto& name : inst.temp_leftovers()) {
    EXPECT_FALSE(name.starts_with("withvelq-")) << name;
    EXPECT_FALSE(name.starts_with("velqc.")) << name;
  }
}

TEST_F(LauncherDetection, RefusedCompileSpecIsADetectionFailure) {
  if (windows) GTEST_SKIP() << no_dash;
  Installation inst(Options().with_real_dash());
  auto dune = inst.shim("bin", "dune");
  auto run = inst.run({dune}, {{"VELQ_COMPILE_SPEC", "2"}});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err,
            "Only VELQ compile spec 1 is supported\n"
            "FATAL: Compiler autodetection failed with exit code 107\n");
  EXPECT_EQ(inst.log("dash").size(), 1u);
  EXPECT_TRUE(inst.cache_entries().empty());
  EXPECT_TRUE(inst.log("tool").empty());
}

}  // namespace
}  // namespace launcher_test
