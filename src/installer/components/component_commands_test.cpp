// The staged programs' command lines as pure functions of the context, for
// every working component and the ABIs that change them. The context's
// templates evaluate to themselves, so each table names exactly the
// template a word comes from.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/base/path.hpp"
#include "installer/api/abi_v2.hpp"
#include "installer/components/velq_component_ocamlcompiler_network.hpp"
#include "installer/components/velq_component_offline_desktop_full.hpp"
#include "installer/components/velq_component_offline_opamshim.hpp"
#include "installer/components/velq_component_offline_unixutils.hpp"

namespace {

namespace api = velq_install_api;
namespace abi_v2 = api::abi_v2;
using api::Abi_v2;
using Words = std::vector<std::string>;

// A context whose templates are their own values; it remembers what was
// evaluated.
struct Echo_context {
  // The lambda stores this, and ctx holds the lambda, so evaluations made through ctx are recorded
  // in this very object.
  explicit Echo_context(Abi_v2 abi, api::log_config::t log = {}) {
    ctx.path_eval = [this](std::string_view t) {
      evaluated.emplace_back(t);
      return std::string(t);
    };
    // A copy of the same lambda, so both kinds of evaluation append to one list, in the order in
    // which they happen.
    ctx.eval = ctx.path_eval;
    ctx.target_abi = abi;
    ctx.log_config = log;
  }
  // A copied context would still record into the original object through the captured this.
  // Declaring this also rules out an implicit move.
  Echo_context(const Echo_context&) = delete;
  api::context::t ctx;
  Words evaluated;
};

// The words that a default log configuration turns into; the tests that pass no log expect exactly
// these.
const Words quiet = {"--verbosity=quiet", "--color=auto"};

// Takes the first list by value, so the shared constants stay unchanged and calls can be nested.
Words concat(Words a, const Words& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Uses the library's join, so the expected separator is the one join picks, unlike the templates
// written with a literal slash.
std::string joined(std::string_view dir, std::string_view name) {
  return base::path::join(dir, name);
}

TEST(UnixUtilitiesInstall, CommandByAbi) {
  const Words windows_tail = {
      "--tmp-dir",          "%{tmp}%",
      "--velq-confdir-exe", "%{staging-velqconfdir:share-abi}%/bin/velq-confdir.exe",
      "--target-msys2-dir", "%{prefix}%/tools/MSYS2",
      "--target-sh",        "%{prefix}%/tools/unixutils/bin/sh.exe",
      "--msys2-base-exe",   "%{offline-unixutils:share-abi}%/bin/msys2-base.sfx.exe"};
  // The log words stand directly after the program and before the options, unlike in the
  // compiler's commands further down, where they come last.
  const Words windows_64 = concat(
      concat({"%{staging-unixutils:share-generic}%/windows_install.bc"}, quiet), windows_tail);
  const Words posix = {"%{staging-unixutils:share-generic}%/unix_install.bc", "-target-sh",
                       "%{prefix}%/tools/unixutils/bin/sh"};
  // The extra --32-bit belongs to Windows_x86 alone: Windows_arm32 gets the same words as the
  // 64-bit ABIs. The POSIX command has no log words and spells its option with a single dash.
  const struct {
    Abi_v2 abi;
    Words command;
  } rows[] = {
      {Abi_v2::Windows_x86_64, windows_64}, {Abi_v2::Windows_arm64, windows_64},
      {Abi_v2::Windows_arm32, windows_64},  {Abi_v2::Windows_x86, concat(windows_64, {"--32-bit"})},
      {Abi_v2::Linux_x86_64, posix},        {Abi_v2::Darwin_arm64, posix},
      {Abi_v2::Android_x86, posix},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(abi_v2::to_string(row.abi));
    Echo_context echo(row.abi);
    EXPECT_EQ(velq_component_offline_unixutils::install_command(echo.ctx), row.command);
  }
}

TEST(OpamShimInstall, CommandByAbi) {
  // Builds the expectation from the two things that vary: the directory opam comes from and
  // whether the system is Windows, which adds .exe to the names and puts the --opam-putenv-exe
  // pair before --opam-exe.
  const auto command = [](const std::string& opam_dir, bool windows) {
    const std::string bin = joined(opam_dir, "bin");
    Words words = concat({"%{_:share-generic}%/install_user.bc"}, quiet);
    if (windows) words = concat(words, {"--opam-putenv-exe", joined(bin, "opam-putenv.exe")});
    return concat(
        words,
        {"--opam-exe", joined(bin, windows ? "opam.exe" : "opam"), "--with-velq-exe",
         joined("%{staging-withvelq:share-abi}%/bin", windows ? "with-velq.exe" : "with-velq"),
         "--target-dir", "%{prefix}%"});
  };
  const std::string opam64 = "%{staging-opam64:share-abi}%";
  const std::string opam32 = "%{staging-opam32:share-abi}%";
  // The ABI's word size picks the directory on every system, so Windows_arm32 and Android_arm32v7a
  // both use opam32, while Windows_arm64 uses opam64.
  const struct {
    Abi_v2 abi;
    Words command;
  } rows[] = {
      {Abi_v2::Windows_x86_64, command(opam64, true)},
      {Abi_v2::Windows_arm64, command(opam64, true)},
      {Abi_v2::Windows_x86, command(opam32, true)},
      {Abi_v2::Windows_arm32, command(opam32, true)},
      {Abi_v2::Linux_x86, command(opam32, false)},
      {Abi_v2::Linux_x86_64, command(opam64, false)},
      {Abi_v2::Android_arm32v7a, command(opam32, false)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(abi_v2::to_string(row.abi));
    Echo_context echo(row.abi);
    EXPECT_EQ(velq_component_offline_opamshim::install_command(echo.ctx), row.command);
  }
}

// The ABI enters these commands only through share-abi templates, which the echoing context leaves
// as they are, so one expectation fits all the values.
TEST(DesktopFull, SameCommandsForEveryAbi) {
  const Words install =
      concat(concat({"%{offline-desktop-full:share-generic}%/install.bc"}, quiet),
             {"--withvelq-source-dir", "%{staging-withvelq:share-abi}%", "--global-install-dir",
              "%{staging-desktop-full:share-abi}%/install", "--global-compile-dir",
              "%{staging-desktop-full:share-abi}%/compile", "--target-dir", "%{prefix}%"});
  const Words uninstall =
      concat(concat({"%{offline-desktop-full:share-generic}%/uninstall.bc"}, quiet),
             {"--target-dir", "%{prefix}%"});
  for (const Abi_v2 abi : abi_v2::values()) {
    SCOPED_TRACE(abi_v2::to_string(abi));
    Echo_context echo(abi);
    EXPECT_EQ(velq_component_offline_desktop_full::install_command(echo.ctx), install);
    EXPECT_EQ(velq_component_offline_desktop_full::uninstall_command(echo.ctx), uninstall);
  }
}

TEST(CompilerNetwork, WindowsCommandsPutTheLogArgumentsLast) {
  // Differs from the default in both fields, so the test fails if the commands use fixed log words
  // instead of those of the context.
  const api::log_config::t debug_ansi{api::log_config::Style_renderer::Ansi, logs::Level::debug};
  const Words log = {"--verbosity=debug", "--color=always"};
  for (const Abi_v2 abi : {Abi_v2::Windows_x86_64, Abi_v2::Windows_x86, Abi_v2::Windows_arm64,
                           Abi_v2::Windows_arm32}) {
    SCOPED_TRACE(abi_v2::to_string(abi));
    Echo_context echo(abi, debug_ansi);
    // The result is dereferenced because the command is optional: it is present for the Windows
    // ABIs in this loop and absent for the others, as the next test shows.
    EXPECT_EQ(*velq_component_ocamlcompiler_network::install_command(echo.ctx),
              concat({"%{ocamlcompiler-common:share-generic}%/setup_userprofile.bc",
                      "--control-dir", "%{prefix}%", "--msys2-dir", "%{prefix}%/tools/MSYS2",
                      "--target-abi", std::string(abi_v2::to_canonical_string(abi)), "--velq-dir",
                      "%{ocamlcompiler-common:share-abi}%/velqdir", "--temp-dir", "%{tmp}%",
                      "--scripts-dir", "%{ocamlcompiler-common:share-abi}%", "--vc-redist-exe",
                      "%{archive}%/vc_redist.velq-target-abi.exe"},
                     log));
    EXPECT_EQ(
        *velq_component_ocamlcompiler_network::uninstall_command(echo.ctx),
        concat({"%{ocamlcompiler-common:share-generic}%/uninstall_userprofile.bc", "--control-dir",
                "%{prefix}%", "--scripts-dir", "%{ocamlcompiler-common:share-abi}%"},
               log));
  }
}

TEST(CompilerNetwork, OtherSystemsEvaluateAndStartNothing) {
  for (const Abi_v2 abi : abi_v2::values()) {
    if (abi_v2::is_windows(abi)) continue;
    SCOPED_TRACE(abi_v2::to_string(abi));
    Echo_context echo(abi);
    EXPECT_FALSE(velq_component_ocamlcompiler_network::install_command(echo.ctx));
    EXPECT_FALSE(velq_component_ocamlcompiler_network::uninstall_command(echo.ctx));
    // Also what execute_* do: a command that is none starts nothing.
    velq_component_ocamlcompiler_network::execute_install_user(echo.ctx);
    velq_component_ocamlcompiler_network::execute_uninstall_user(echo.ctx);
    // Checked after all four calls, so neither building a command nor executing one may evaluate a
    // template, even if its value were then thrown away.
    EXPECT_THAT(echo.evaluated, ::testing::IsEmpty());
  }
}

TEST(CompilerNetwork, ImportantPathsInFieldOrder) {
  Echo_context echo(Abi_v2::Windows_x86_64);
  const auto paths = velq_component_ocamlcompiler_network::get_important_paths(echo.ctx);
  EXPECT_EQ(paths.tmp, "%{tmp}%");
  EXPECT_EQ(paths.velqdir, "%{ocamlcompiler-common:share-abi}%/velqdir");
  EXPECT_EQ(paths.scriptsdir, "%{ocamlcompiler-common:share-abi}%");
  // The order of evaluation is fixed too, not just the values: tmp, velqdir, scriptsdir. The extra
  // parentheses keep the commas of the list from splitting the macro's arguments.
  EXPECT_EQ(echo.evaluated, (Words{"%{tmp}%", "%{ocamlcompiler-common:share-abi}%/velqdir",
                                   "%{ocamlcompiler-common:share-abi}%"}));
}

}  // namespace
