/*
 * Checks the opam and Windows helpers without staged files or a command processor. The path
 * evaluator echoes its template, the PowerShell lookup searches temporary directories, and the 8.3
 * command is compared as an argument list and not run.
 */
#include "installer/components/opam_common.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/base/path.hpp"
#include "common/platform/exe_lookup.hpp"
#include "installer/api/abi_v2.hpp"
#include "test_support.hpp"

namespace {

namespace api = velq_install_api;
namespace windows = opam_common::os::windows;

TEST(OpamShareAbi, FollowsTheWordSizeOfTheAbi) {
  for (const api::Abi_v2 abi : api::abi_v2::values()) {
    SCOPED_TRACE(api::abi_v2::to_string(abi));
    api::context::t ctx;
    ctx.path_eval = [](std::string_view t) { return std::string(t); };
    ctx.target_abi = abi;
    // The helper asks for more than 32 bits and this line for exactly 64, so the two agree as long
    // as no ABI has another size above 32.
    EXPECT_EQ(opam_common::opam_share_abi(ctx), api::abi_v2::word_size(abi) == 64
                                                    ? "%{staging-opam64:share-abi}%"
                                                    : "%{staging-opam32:share-abi}%");
  }
}

TEST(FindPowershell, PrefersPwsh) {
  test_support::TempDir dir;
  const std::string a = dir / "a";
  const std::string b = dir / "b";
  const auto put = [](const std::string& in, const char* name) {
    // The content is empty because the lookup needs only a file of the right name with its
    // executable bits set.
    test_support::write_file(base::path::join(in, platform::exe_name(name)), "", 0755);
  };
  const std::string search = a + (base::host_style == base::PathStyle::windows ? ";" : ":") + b;
  EXPECT_FALSE(windows::find_powershell(search));
  put(a, "powershell");
  EXPECT_EQ(windows::find_powershell(search),
            base::Result<std::string>(base::path::join(a, platform::exe_name("powershell"))));
  // pwsh lies in the later directory and still wins over powershell in the earlier one, because
  // each name is tried on the whole search path before the next name.
  put(b, "pwsh");
  EXPECT_EQ(windows::find_powershell(search),
            base::Result<std::string>(base::path::join(b, platform::exe_name("pwsh"))));
}

TEST(Dos83Command, PathsTheCommandProcessorWouldReadOtherwiseAreRefused) {
  const struct {
    const char* path;
    bool accepted;
  } rows[] = {
      {R"(C:\Users\Me\AppData)", true},
      {R"(C:\Program Files (x86)\a&b)", true},  // a blank: passed in double quotes
      {R"(C:\a&calc)", false},
      {R"(C:\a(b))", false},
      {R"(C:\a|b)", false},
      {R"(C:\%PATH%)", false},
      {R"(C:\with blank\%TEMP%)", false},
      {"C:\\a\"b", false},
      {"C:\\a\nb", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    const auto argv = windows::dos83_command("cmd.exe", row.path);
    EXPECT_EQ(argv.has_value(), row.accepted);
    if (argv) {
      // The path must come through as one unchanged argument, with or without a blank: the double
      // quotes are not part of this list.
      EXPECT_EQ(*argv, (std::vector<std::string>{"cmd.exe", "/C", "for", "%i", "in", "(", row.path,
                                                 ")", "do", "@echo", "%~si"}));
    }
  }
}

}  // namespace
