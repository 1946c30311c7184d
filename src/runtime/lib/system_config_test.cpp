/*
 * Runs SystemConfig::create and locate_ocaml_install against small installations laid out in a
 * temporary directory. Each test fills an Install with a version file and stub programs, turns its
 * variables into a context through host_of, and then checks the record or the error message. Files
 * have to be in place before create is called, because it looks them up during the call. The error
 * test walks through the checks in the order create makes them.
 */
#include "runtime/lib/system_config.hpp"

#include <gtest/gtest.h>

#include "common/platform/exe_lookup.hpp"
#include "runtime/c_abi/c_abi.hpp"
#include "runtime/lib/velq_environment.hpp"
#include "test_host.hpp"
#include "test_support.hpp"

namespace opam_context {
namespace {

using runtime_test::host_of;
using runtime_test::Vars;
namespace path = base::path;

// The member dir comes first because scripts and msys2 are initialised from it. Both are just path
// strings: the scripts directory appears with version_file, and msys64 is not created at all, so
// the expected env path is composed rather than found on disk.
struct Install {
  test_support::TempDir dir;
  std::string scripts = dir / "scripts";
  std::string msys2 = dir / "msys64";

  // Both version variables are set and not empty, so the context takes the environment form and
  // reads no velqvars-v2.sexp. XDG_DATA_HOME keeps the per-user directories inside the temporary
  // directory.
  Vars vars(const std::string& home, bool with_msys2 = true) const {
    Vars v{{"OmbrixOCamlVarsVersion", "2"},
           {"OmbrixOCamlVersion", "2.1.1"},
           {"OmbrixOCamlHome", home},
           {"XDG_DATA_HOME", dir / "data"}};
    if (with_msys2) v.emplace("OmbrixOCamlMSYS2Dir", msys2);
    return v;
  }
  // Mode 0755 gives the stub its execute permission, and exe_name gives it the file name the
  // platform expects.
  void program(const std::string& bin, std::string_view name) const {
    test_support::write_file(path::join(bin, platform::exe_name(name)), "#!/bin/sh\n", 0755);
  }
  void version_file(std::string_view text) const {
    test_support::write_file(path::join(scripts, path::to_native_separators(ocaml_version_file)),
                             text);
  }
};

TEST(SystemConfig, CreateFillsEveryField) {
  Install in;
  const std::string home = in.dir / "home";
  // The blank and the newline around the number must be gone from ocaml_compiler_version below.
  in.version_file(" 4.14.2\n");
  in.program(path::join(home, "bin"), "opam");
  in.program(path::join(home, "bin"), "ocamlc");
  velq_context::Context context(host_of(in.vars(home)));
  auto config = SystemConfig::create(in.scripts, context);
  ASSERT_TRUE(config) << config.error().message;
  EXPECT_EQ(config->velqhome_dir, home);
  EXPECT_EQ(config->scripts_dir, in.scripts);
  EXPECT_EQ(
      config->env_exe_wrapper,
      std::vector<std::string>{path::join(
          in.msys2, path::to_native_separators(
                        std::string("usr/bin/") +
                        (base::host_style == base::PathStyle::windows ? "env.exe" : "env")))});
  EXPECT_EQ(config->target_abi, velq_c_probe::c_abi::v3::get_abi_name());
  EXPECT_EQ(config->msys2_dir, in.msys2);
  // The two homes are expected in directory form, while velqhome_dir keeps the spelling of the
  // variable.
  EXPECT_EQ(config->opam_home, path::to_dir_path(home));
  EXPECT_EQ(config->ocaml_compiler_version, "4.14.2");
  EXPECT_EQ(config->ocaml_home, path::to_dir_path(home));
}

TEST(SystemConfig, UsrLayoutMovesOnlyTheOcamlHome) {
  Install in;
  // With ocamlc in x/usr/bin, the parent of bin is a "usr", so the OCaml home moves up to x. The
  // opam home stays at x/usr.
  const std::string x = in.dir / "x";
  const std::string usr = path::join(x, "usr");
  in.version_file("4.14.2");
  in.program(path::join(usr, "bin"), "opam");
  in.program(path::join(usr, "bin"), "ocamlc");
  velq_context::Context context(host_of(in.vars(usr)));
  auto config = SystemConfig::create(in.scripts, context);
  ASSERT_TRUE(config) << config.error().message;
  EXPECT_EQ(config->ocaml_home, path::to_dir_path(x));
  EXPECT_EQ(config->opam_home, path::to_dir_path(usr));
  auto install = locate_ocaml_install(context);
  ASSERT_TRUE(install && *install);
  EXPECT_EQ((*install)->bin_dir, path::join(usr, "bin"));
}

TEST(SystemConfig, ErrorsInTheirOrder) {
  struct Case {
    const char* what;
    bool version_file, msys2, opam, ocamlc;
    std::string error;  // empty: success
  };
  // Only a target whose scripts run in MSYS2's shell needs an MSYS2 directory.
  const bool needs_msys2 =
      velq_environment::msys2_flavour(*velq_c_probe::c_abi::v3::get_abi_name()).has_value();
  const Case cases[] = {
      {"no version file, nothing else", false, false, false, false, "cannot read"},
      {"no MSYS2 directory", true, false, false, false,
       needs_msys2 ? "No OmbrixOCamlMSYS2Dir in velqvars-v2.sexp" : "opam: no such command in "},
      {"no MSYS2 directory, opam there", true, false, true, false,
       needs_msys2 ? "No OmbrixOCamlMSYS2Dir in velqvars-v2.sexp" : ""},
      {"no opam", true, true, false, true, "opam: no such command in "},
      {"no compiler yet", true, true, true, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Install in;
    const std::string home = in.dir / "home";
    if (c.version_file) in.version_file("4.14.2");
    if (c.opam) in.program(path::join(home, "bin"), "opam");
    if (c.ocamlc) in.program(path::join(home, "bin"), "ocamlc");
    velq_context::Context context(host_of(in.vars(home, c.msys2)));
    auto config = SystemConfig::create(in.scripts, context);
    // The successful rows have no ocamlc, so a missing compiler gives an empty ocaml_home and no
    // error.
    if (c.error.empty()) {
      ASSERT_TRUE(config) << config.error().message;
      EXPECT_EQ(config->ocaml_home, std::nullopt);
      if (!c.msys2) {
        EXPECT_EQ(config->msys2_dir, std::nullopt);
        EXPECT_TRUE(config->env_exe_wrapper.empty());
      }
      continue;
    }
    ASSERT_FALSE(config);
    EXPECT_NE(config.error().message.find(c.error), std::string::npos) << config.error().message;
    // This picks the "no opam" row, whose whole message is the same on each target.
    if (!c.opam && c.version_file && c.msys2) {
      EXPECT_EQ(config.error().message, "opam: no such command in " + path::join(home, "bin"));
    }
  }
}

}  // namespace
}  // namespace opam_context
