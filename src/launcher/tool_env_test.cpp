/*
 * Checks the derived tool paths and the environment edits built on them, using real temporary
 * directories because the edits depend on what exists on disk. Home lays out an installation, in
 * full or with the tool file alone, and each case starts from its own Map_env. The tests then
 * compare the variables left behind with paths computed by tool_paths, so the layout itself is
 * pinned down separately by the first test.
 */
#include "launcher/tool_env.hpp"

#include <gtest/gtest.h>

#include <map>

#include "common/base/path_list.hpp"
#include "common/platform/files.hpp"
#include "test_support.hpp"

namespace cmdline {
namespace {

using base::PathStyle;

TEST(ToolEnv, PathsDerivedFromTheToolPath) {
  auto byte = tool_paths(R"(C:\h\usr\bin\ocaml.exe)", PathStyle::windows);
  EXPECT_EQ(byte.ocamllib, R"(C:\h\desktop\bc\lib\ocaml)");
  EXPECT_EQ(byte.ocamllib_stublibs, R"(C:\h\desktop\bc\lib\ocaml\stublibs)");
  EXPECT_EQ(byte.stublibs, R"(C:\h\desktop\bc\lib\stublibs)");
  EXPECT_EQ(byte.programs, R"(C:\h\desktop\bc\usr\bin)");
  EXPECT_EQ(byte.precompiled_findlib, R"(C:\h\usr\lib\findlib-precompiled.conf)");
  auto native = tool_paths(R"(C:\h\bin\dune.exe)", PathStyle::windows);
  EXPECT_EQ(native.enduser_findlib, R"(C:\h\usr\lib\findlib-enduser.conf)");
}

// An installation home H with a bytecode shim in H/usr/bin and the
// precompiled tree and findlib configurations it points at.
struct Home {
  // The members initialise in declaration order, and each needs the one before: the tool path is
  // built from the directory, and the derived paths from the tool path.
  test_support::TempDir dir;
  std::string tool = dir / "usr/bin/ocaml";
  Tool_paths paths = tool_paths(tool);
  explicit Home(bool with_tree = true) {
    test_support::write_file(tool, "", 0755);
    if (!with_tree) return;
    // The first directory lies inside ocamllib, so making it also creates the directory that
    // OCAMLLIB needs.
    for (const auto* d : {&paths.ocamllib_stublibs, &paths.stublibs, &paths.programs})
      EXPECT_TRUE(platform::files::make_dirs(*d));
    test_support::write_file(paths.precompiled_findlib, "");
  }
};

std::string sep() { return std::string(1, base::path_list_sep()); }

TEST(ToolEnv, BytecodeToolEnvironment) {
  Home home;
  const auto& p = home.paths;
  struct Case {
    const char* name;
    std::map<std::string, std::string> before;
    // Only the names listed here are compared, so a row can leave out variables it is not about.
    std::map<std::string, std::optional<std::string>> after;
  };
  // In the third row stublibs is already last in PATH. It stays there, and only ocamllib_stublibs
  // and then programs are put in front, giving programs, ocamllib_stublibs, /usr/bin, stublibs. In
  // the fourth row the slash makes the text differ, so stublibs appears twice.
  const std::vector<Case> cases = {
      {"all three directories go in front of PATH",
       {{"PATH", "/usr/bin"}},
       {{"PATH",
         p.programs + sep() + p.stublibs + sep() + p.ocamllib_stublibs + sep() + "/usr/bin"},
        {"OCAMLLIB", p.ocamllib},
        {"OCAMLFIND_CONF", p.precompiled_findlib}}},
      {"an unset PATH becomes the first directory alone",
       {},
       {{"PATH", p.programs + sep() + p.stublibs + sep() + p.ocamllib_stublibs}}},
      {"an entry of exactly the same text is not added again",
       {{"PATH", "/usr/bin" + sep() + p.stublibs}},
       {{"PATH",
         p.programs + sep() + p.ocamllib_stublibs + sep() + "/usr/bin" + sep() + p.stublibs}}},
      {"a trailing separator makes another entry",
       {{"PATH", p.stublibs + "/"}},
       {{"PATH", p.programs + sep() + p.stublibs + sep() + p.ocamllib_stublibs + sep() +
                     p.stublibs + "/"}}},
      {"an active switch gets OCAMLLIB only",
       {{"PATH", "/usr/bin"}, {"OPAM_SWITCH_PREFIX", "/sw"}, {"OCAMLFIND_CONF", "/inherited"}},
       {{"PATH", "/usr/bin"}, {"OCAMLLIB", p.ocamllib}, {"OCAMLFIND_CONF", "/inherited"}}},
      {"an empty switch prefix counts as none",
       {{"PATH", "/usr/bin"}, {"OPAM_SWITCH_PREFIX", ""}},
       {{"OCAMLFIND_CONF", p.precompiled_findlib}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new environment for each row keeps the edits of one case out of the next, while the
    // directory tree is shared.
    with_velq::Map_env env(
        base::EnvMap(std::vector<base::EnvMap::Entry>(c.before.begin(), c.before.end())));
    ASSERT_TRUE(setup_bytecode_env(home.tool, env));
    for (const auto& [name, value] : c.after) EXPECT_EQ(env.get(name), value) << name;
  }
}

TEST(ToolEnv, MissingPiecesLeaveTheirVariablesAlone) {
  Home home(/*with_tree=*/false);
  // Only one of the three PATH directories exists, so just that one is added, and the two missing
  // ones cause no error.
  EXPECT_TRUE(platform::files::make_dirs(home.paths.stublibs));
  with_velq::Map_env env({{"PATH", "/usr/bin"}, {"OCAMLFIND_CONF", "/inherited"}});
  ASSERT_TRUE(setup_bytecode_env(home.tool, env));
  EXPECT_EQ(env.get("PATH"), home.paths.stublibs + sep() + "/usr/bin");
  // With no precompiled configuration file on disk, the inherited value survives.
  EXPECT_EQ(env.get("OCAMLFIND_CONF"), "/inherited");
  EXPECT_FALSE(env.get("OCAMLLIB"));
}

TEST(ToolEnv, NativeToolEnvironment) {
  test_support::TempDir dir;
  const std::string tool = dir / "bin/dune";
  // For dir/bin/dune this is dir/usr/lib/findlib-enduser.conf, the only path of the native set-up
  // that has to exist.
  const std::string conf = tool_paths(tool).enduser_findlib;
  test_support::write_file(conf, "");
  struct Case {
    std::map<std::string, std::string> before;
    // The expected OCAMFLIND_CONF: the file when no switch is active, the inherited value when one
    // is.
    std::optional<std::string> findlib;
  };
  const Case cases[] = {
      {{}, conf},
      {{{"OPAM_SWITCH_PREFIX", "/sw"}, {"OCAMLFIND_CONF", "/inherited"}}, "/inherited"},
      {{{"OPAM_SWITCH_PREFIX", ""}}, conf},
  };
  for (const auto& c : cases) {
    with_velq::Map_env env(
        base::EnvMap(std::vector<base::EnvMap::Entry>(c.before.begin(), c.before.end())));
    ASSERT_TRUE(setup_nativecode_env(tool, env));
    EXPECT_EQ(env.get("OCAMLFIND_CONF"), c.findlib);
    // The native set-up does not touch PATH, so it stays unset in every row.
    EXPECT_FALSE(env.get("PATH"));
  }
}

TEST(ToolEnv, AppendPutsTheDirectoryLast) {
  test_support::TempDir dir;
  with_velq::Map_env env({{"X", "/a"}});
  ASSERT_TRUE(when_dir_exists_append_pathlike_env(env, "X", dir.path()));
  EXPECT_EQ(env.get("X"), "/a" + sep() + dir.path());
  // A missing directory is reported as success, and the value from the first append must come
  // through unchanged.
  ASSERT_TRUE(when_dir_exists_append_pathlike_env(env, "X", dir / "missing"));
  EXPECT_EQ(env.get("X"), "/a" + sep() + dir.path());
}

}  // namespace
}  // namespace cmdline
