/*
 * Checks the root and switch prefix lookup against made-up environments, so the outcome does not
 * depend on the variables of the machine running it. The Opam_context tests turn a list of
 * variables and a path style into a host, put a Context over it and an Opam_context over that,
 * then compare the results. The other tests call the path parser and the switch option builder
 * directly, without a host.
 */
#include "runtime/lib/opam_context.hpp"

#include <gtest/gtest.h>

#include "test_host.hpp"

namespace opam_context {
namespace {

using base::PathStyle;
using runtime_test::host_of;
using runtime_test::show;
using runtime_test::Vars;

// The text expected for a failed result: "error " and the message, where a successful one reads
// "ok " and the path.
const std::string no_root =
    "error Unable to locate Opam root because none of LOCALAPPDATA, XDG_CONFIG_HOME, HOME or "
    "OPAMROOT was set";

TEST(OpamRoot, Precedence) {
  struct Case {
    const char* what;
    Vars vars;
    PathStyle style;
    std::string root;
    std::string switch_prefix;
  };
  const Case cases[] = {
      {"OPAMROOT first",
       {{"OPAMROOT", "/r"}, {"LOCALAPPDATA", "/l"}, {"HOME", "/h"}},
       PathStyle::posix,
       "ok /r",
       "ok /r/playground"},
      {"empty OPAMROOT is unset",
       {{"OPAMROOT", ""}, {"LOCALAPPDATA", "C:\\Users\\u\\AppData\\Local"}, {"HOME", "C:\\h"}},
       PathStyle::windows,
       "ok C:\\Users\\u\\AppData\\Local\\opam",
       "ok C:\\Users\\u\\AppData\\Local\\opam\\playground"},
      {"HOME last",
       {{"HOME", "/home/u"}},
       PathStyle::posix,
       "ok /home/u/.opam",
       "ok /home/u/.opam/playground"},
      {"switch prefix from OPAM_SWITCH_PREFIX",
       {{"HOME", "/home/u"}, {"OPAM_SWITCH_PREFIX", "/p/_opam"}},
       PathStyle::posix,
       "ok /home/u/.opam",
       "ok /p/_opam"},
      {"empty OPAM_SWITCH_PREFIX is unset",
       {{"HOME", "/home/u"}, {"OPAM_SWITCH_PREFIX", ""}},
       PathStyle::posix,
       "ok /home/u/.opam",
       "ok /home/u/.opam/playground"},
      {"only XDG_CONFIG_HOME", {{"XDG_CONFIG_HOME", "/c"}}, PathStyle::posix, no_root, no_root},
      {"no root, switch prefix set",
       {{"OPAM_SWITCH_PREFIX", "/p/_opam"}},
       PathStyle::posix,
       no_root,
       no_root},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row needs its own contexts, because an Opam_context remembers its first answers and
    // would carry them into the next row.
    velq_context::Context velq(host_of(c.vars, c.style));
    Opam_context context(velq);
    EXPECT_EQ(show(context.get_opam_root()), c.root);
    EXPECT_EQ(show(context.get_opam_switch_prefix()), c.switch_prefix);
  }
}

TEST(OpamRoot, ComputedOnceAndRemembered) {
  auto vars = runtime_test::env_of(Vars{{"OPAMROOT", "/first"}}, PathStyle::posix);
  velq_context::Context velq(host_of(vars, PathStyle::posix));
  Opam_context context(velq);
  EXPECT_EQ(context.get_opam_root(), "/first");
  // Both variables change after the root was computed but before the switch prefix is first asked
  // for.
  ASSERT_TRUE(vars->set("OPAMROOT", "/second"));
  ASSERT_TRUE(vars->set("OPAM_SWITCH_PREFIX", "/p"));
  EXPECT_EQ(context.get_opam_root(), "/first");
  // The prefix is computed only at this first request, so it sees the value set above while the
  // root stays at /first.
  EXPECT_EQ(context.get_opam_switch_prefix(), "/p");
}

TEST(FpathOptParser, NeverFails) {
  EXPECT_EQ(fpath_opt_parser(""), std::nullopt);
  EXPECT_EQ(fpath_opt_parser("a b"), "a b");
  // An accepted path comes back in the form of the given style, here with the slash turned into a
  // backslash.
  EXPECT_EQ(fpath_opt_parser("C:/x", PathStyle::windows), "C:\\x");
}

TEST(SwitchOptions, Msys2PkgConfigPaths) {
  EXPECT_EQ(get_msys2_create_opam_switch_options(std::nullopt), std::vector<std::string>{});
  EXPECT_EQ(get_msys2_create_opam_switch_options("C:\\msys64", PathStyle::windows),
            (std::vector<std::string>{"-e", "PKG_CONFIG_PATH=C:\\msys64\\clang64\\lib\\pkgconfig",
                                      "-e", "PKG_CONFIG_SYSTEM_INCLUDE_PATH=", "-e",
                                      "PKG_CONFIG_SYSTEM_LIBRARY_PATH="}));
}

}  // namespace
}  // namespace opam_context
