/*
 * Compares the switch script's command line word by word with the expected one, in both path
 * styles and on whichever host runs the test. `config_of` supplies the configuration for a style,
 * two lambdas put a case's own words into the fixed ones, and the loop calls the builder. No
 * script is started.
 */
#include "project-tool/cmd_init.hpp"

#include <gtest/gtest.h>

namespace {

using base::PathStyle;
using Words = std::vector<std::string>;

// The POSIX configuration leaves the prefix and the MSYS2 directory at their defaults. The ABI is
// the same for both styles, which shows that the `-p` word is taken from the configuration and not
// from the style.
opam_context::SystemConfig config_of(PathStyle style) {
  opam_context::SystemConfig config;
  config.target_abi = "windows_x86_64";
  if (style == PathStyle::windows) {
    config.env_exe_wrapper = {R"(C:\msys64\usr\bin\env.exe)"};
    config.msys2_dir = R"(C:\msys64)";
    config.opam_home = R"(C:\VelQ\)";
  } else {
    config.opam_home = "/opt/velq/";
  }
  return config;
}

TEST(CreateLocalSwitchCommand, WordsInOrder) {
  struct Case {
    const char* name;
    PathStyle style;
    bool yes, non_system_compiler;
    Words expected;
  };
  // The first value is derived from the MSYS2 directory; the other two variables are set to
  // nothing.
  const Words msys2_options = {"-e", R"(PKG_CONFIG_PATH=C:\msys64\clang64\lib\pkgconfig)",
                               "-e", "PKG_CONFIG_SYSTEM_INCLUDE_PATH=",
                               "-e", "PKG_CONFIG_SYSTEM_LIBRARY_PATH="};
  // The case's words go between the common options and the MSYS2 options, so `-y` is expected
  // ahead of the first `-e`.
  auto windows = [&](Words tail) {
    Words w = {R"(C:\msys64\usr\bin\env.exe)",
               "/bin/sh",
               R"(C:\T\scripts\vendor\pkgrt\src\unix\create-opam-switch.sh)",
               "-p",
               "windows_x86_64",
               "-t",
               "proj",
               "-o",
               R"(C:\VelQ\)",
               "-r",
               R"(C:\Users\u\AppData\Local\opam)",
               "-m",
               "conf-withvelq"};
    w.insert(w.end(), tail.begin(), tail.end());
    w.insert(w.end(), msys2_options.begin(), msys2_options.end());
    return w;
  };
  // Without a prefix the shell comes first, and nothing follows the case's own words.
  auto posix = [&](Words tail) {
    Words w = {"/bin/sh", "/t/scripts/vendor/pkgrt/src/unix/create-opam-switch.sh",
               "-p",      "windows_x86_64",
               "-t",      "proj",
               "-o",      "/opt/velq/",
               "-r",      "/home/u/.opam",
               "-m",      "conf-withvelq"};
    w.insert(w.end(), tail.begin(), tail.end());
    return w;
  };
  const Case cases[] = {
      {"windows, system compiler", PathStyle::windows, false, false,
       windows({"-v", R"(C:\VelQ\)"})},
      {"windows, yes, non-system compiler", PathStyle::windows, true, true,
       windows({"-b", "Release", "-y"})},
      {"posix without MSYS2", PathStyle::posix, false, false, posix({"-v", "/opt/velq/"})},
      {"posix, yes", PathStyle::posix, true, false, posix({"-v", "/opt/velq/", "-y"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool win = c.style == PathStyle::windows;
    // The style is passed explicitly; the default would be the host's and would tie the cases to
    // one platform.
    auto words = cmd_init::create_local_switch_command(
        config_of(c.style), win ? R"(C:\VelQ\)" : "/opt/velq/",
        win ? R"(C:\T\scripts)" : "/t/scripts", c.yes, c.non_system_compiler, "proj",
        win ? R"(C:\Users\u\AppData\Local\opam)" : "/home/u/.opam", c.style);
    EXPECT_EQ(words, c.expected);
  }
}

}  // namespace
