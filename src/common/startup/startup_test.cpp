/*
 * Tests expand_wildcards on an in-memory tree, so that both path styles run on any host, and then
 * start, run_main and exit for real. The last two end the process, so they run in death tests: a
 * child process executes the statement and the parent checks its exit code and standard error. The
 * final test also looks, from the parent, at what the child left on disk.
 */
#include "common/startup/startup.hpp"

#include <map>
#include <stdexcept>

#include <gtest/gtest.h>

#include "common/log/log.hpp"
#include "common/platform/files.hpp"
#include "common/platform/temp.hpp"
#include "test_support.hpp"

namespace {

using Args = std::vector<std::string>;
using base::PathStyle;

// A directory tree as the lister sees it; a directory not in the map cannot
// be listed.
startup::Dir_lister fake_lister(std::map<std::string, Args> tree) {
  // The lister owns its copy of the tree, so it stays usable after fake_lister returns.
  return [tree = std::move(tree)](const std::string& dir, bool& ok) {
    auto it = tree.find(dir);
    ok = it != tree.end();
    return ok ? it->second : Args{};
  };
}

// The keys must be spelled as expand_wildcards passes them: with the trailing separator ("src/"),
// with the bare drive ("C:"), or "." for an argument without a directory part.
TEST(ExpandWildcards, Table) {
  auto lister = fake_lister({
      {".", {"b.ml", "a.ml", "c.mli", ".hidden.ml", "README", "x", "abbc", "abxcyc", "ac"}},
      {"src/", {"y.c", "x.c", "x.h"}},
      {"C:\\src\\", {"Main.ML", "util.ml", "notes.txt"}},
      {"C:", {"a.ml"}},
      {"/abs/dir/", {"one.txt", "two.txt"}},
  });
  struct Case {
    const char* name;
    PathStyle style;
    Args in;
    Args out;
  };
  const Case cases[] = {
      {"match, sorted", PathStyle::posix, {"prog", "*.ml"}, {"prog", "a.ml", "b.ml"}},
      {"no match passed unchanged", PathStyle::posix, {"prog", "*.none"}, {"prog", "*.none"}},
      {"directory prefix kept",
       PathStyle::posix,
       {"prog", "src/*.c"},
       {"prog", "src/x.c", "src/y.c"}},
      {"absolute prefix kept", PathStyle::posix, {"/abs/dir/t*"}, {"/abs/dir/two.txt"}},
      {"unlistable directory", PathStyle::posix, {"missing/*.c"}, {"missing/*.c"}},
      {"question mark is one character", PathStyle::posix, {"?"}, {"x"}},
      {"star backtracks", PathStyle::posix, {"a*b*c"}, {"abbc", "abxcyc"}},
      {"hidden names need a leading dot", PathStyle::posix, {"*ml"}, {"a.ml", "b.ml"}},
      {"leading dot matches hidden", PathStyle::posix, {".*.ml"}, {".hidden.ml"}},
      {"wildcard only in the directory part", PathStyle::posix, {"s*/x.c"}, {"s*/x.c"}},
      {"plain arguments untouched",
       PathStyle::posix,
       {"a.ml", "-o", "--x=*"},
       {"a.ml", "-o", "--x=*"}},
      {"order of arguments kept",
       PathStyle::posix,
       {"src/*.h", "-", "*.mli"},
       {"src/x.h", "-", "c.mli"}},
      {"POSIX names keep their case", PathStyle::posix, {"*.ML"}, {"*.ML"}},
      {"Windows ignores case",
       PathStyle::windows,
       {"C:\\src\\*.ml"},
       {"C:\\src\\Main.ML", "C:\\src\\util.ml"}},
      {"Windows drive prefix", PathStyle::windows, {"C:*.ml"}, {"C:a.ml"}},
      {"Windows forward slash", PathStyle::windows, {"src/*.C"}, {"src/x.c", "src/y.c"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(startup::expand_wildcards(c.in, lister, c.style), c.out) << c.name;
}

TEST(Startup, StartSetsTheProgramNameAndLeavesPosixArgumentsAlone) {
  if (base::host_style == PathStyle::windows)
    GTEST_SKIP() << "Windows reads its own command line, not argv";
  // The logger's name is shared by the whole test process, so it is put back at the end.
  std::string saved = logs::program_name();
  // Held in strings because argv needs pointers to writable characters.
  std::string a0 = "/usr/local/bin/ocaml", a1 = "*.ml", a2 = "?";
  char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
  auto args = startup::start(3, argv);
  EXPECT_EQ(args, (Args{"/usr/local/bin/ocaml", "*.ml", "?"}));
  EXPECT_EQ(logs::program_name(), "ocaml");
  logs::set_program_name(saved);
}

TEST(StartupDeathTest, RunMainExitCodes) {
  struct Case {
    const char* name;
    std::function<int()> body;
    int code;
    // A regular expression for the child's standard error. The row that throws 42 takes the
    // catch-all branch and pins only the start of the message.
    const char* err;
  };
  const Case cases[] = {
      {"returns 0", [] { return 0; }, 0, ""},
      {"returns 5", [] { return 5; }, 5, ""},
      {"throws", []() -> int { throw std::runtime_error("boom"); }, 2,
       "^Fatal error: exception boom\n$"},
      {"throws anything", []() -> int { throw 42; }, 2, "^Fatal error: exception "},
  };
  for (const auto& c : cases)
    EXPECT_EXIT(startup::run_main(c.body), ::testing::ExitedWithCode(c.code), c.err) << c.name;
}

TEST(StartupDeathTest, ExitRemovesPrivateTemporaryDirectories) {
  if (base::host_style == PathStyle::windows)
    GTEST_SKIP() << "a death test on Windows runs the whole test again in a new process";
  const std::string dir = test_support::scratch_dir();
  // The codes tell the parent which step failed: 3 when the directory was not made or its mode is
  // not 0700, 4 when the file was not written.
  EXPECT_EXIT(
      {
        auto d = platform::temp::make_dir("velq-exit-%s", dir);
        if (!d || platform::files::permissions(*d).value_or(0) != 0700) startup::exit(3);
        if (!platform::files::write_atomic(*d + "/file", "x")) startup::exit(4);
        startup::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // Runs after the child has ended. An empty listing means the directory went together with the
  // file inside it; a listing that fails does not compare equal, so it fails the test too.
  EXPECT_EQ(platform::files::list_dir(dir), base::Result<Args>(Args{}));
}

}  // namespace
