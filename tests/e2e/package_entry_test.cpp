// package-setup and package-uninstall run as a user would, on fixture
// archives: what the staged interpreter is given, the exit codes, and the
// archive search. Standard input is a pipe here, so no program asks for a
// confirmation (the terminal cases are in package_prompt_test.cpp).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/base/path.hpp"
#include "common/platform/files.hpp"
#include "package_fixture.hpp"

namespace package_test {
namespace {

namespace path = base::path;
using ::testing::ElementsAreArray;

// Tables that loop over this array hold both programs to one set of expectations, so a row that
// suits just one of them needs a test of its own.
const char* const programs[] = {"package-setup", "package-uninstall"};

// The command line the interpreter must record: its own path, the bytecode file, then the
// arguments. A dropped --ci or added defaults are not worked out here; callers pass the list as it
// should arrive.
std::vector<std::string> child_argv(const Archive& archive, std::vector<std::string> args) {
  std::vector<std::string> argv{archive.interpreter(), archive.package_program()};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// GoogleTest builds a new object for each test, so an archive spoiled by one test never reaches
// another. Rows inside one test do share it, and what one row changes on disk stays for the next.
class Package_entry : public ::testing::Test {
 protected:
  // Runs the program with the arguments; the environment is the archive's,
  // changed by `vars` (nullopt removes a variable).
  test_support::Program_run run(
      const std::string& program, const std::vector<std::string>& args,
      const std::vector<std::pair<std::string, std::optional<std::string>>>& vars = {}) {
    // Changes go into a copy, so one row's variables do not leak into the next run.
    base::EnvMap env = archive.env;
    for (const auto& [name, value] : vars) {
      if (value)
        env.set(name, *value);
      else
        env.unset(name);
    }
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    test_support::Run_options options;
    options.env = env;
    return archive.run(argv, options);
  }

  Archive archive;
};

// Leading --ci arguments are dropped, while one after another argument is passed on: "--ci x --ci"
// arrives as "x --ci". When nothing is left, "-v --color=always" is put in; any argument of the
// user's own, even "-v" alone, keeps these defaults out. "--ci=1" is an ordinary argument.
TEST_F(Package_entry, ChildCommandLineTable) {
  struct Row {
    std::vector<std::string> args;
    std::vector<std::string> passed;
  };
  // Strings that careless quoting would split, expand or lose. Windows passes one string that the
  // child splits again, where a backslash before a quote changes its meaning and an empty argument
  // vanishes unless quoted.
  const std::vector<std::string> awkward = {"a b",
                                            "\"quoted\"",
                                            "say \"hi\" twice",
                                            "100%",
                                            "%PATH%",
                                            "x&y",
                                            "caf\xc3\xa9 \xe2\x9c\x93",
                                            "tail\\",
                                            "back\\\"slash",
                                            ""};
  std::vector<std::string> awkward_with_ci{"--ci"};
  awkward_with_ci.insert(awkward_with_ci.end(), awkward.begin(), awkward.end());
  const Row rows[] = {
      {{}, {"-v", "--color=always"}},
      {{"--ci"}, {"-v", "--color=always"}},
      {{"--ci", "--ci"}, {"-v", "--color=always"}},
      {{"a", "--ci"}, {"a", "--ci"}},
      {{"--ci", "x", "--ci"}, {"x", "--ci"}},
      {{"--ci", "-v"}, {"-v"}},
      {{"--ci=1"}, {"--ci=1"}},
      {awkward_with_ci, awkward},
  };
  for (const char* name : programs) {
    const std::string program = archive.program(name);
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(name) + " " + ::testing::PrintToString(row.args));
      const auto ran = run(program, row.args);
      EXPECT_EQ(ran.exit_code, 0) << ran.err;
      EXPECT_EQ(ran.out, "");
      EXPECT_EQ(ran.err, "");
      const auto record = archive.record();
      // The record must exist before it is dereferenced below; a failure here ends the whole
      // table, not just the row.
      ASSERT_TRUE(record);
      EXPECT_THAT(record->argv, ElementsAreArray(child_argv(archive, row.passed)));
    }
  }
}

// The interpreter's environment is the caller's with three changes: stublibs goes in front of the
// search path, OCAMLLIB always names the archive's library, and OCAMLRUNPARAM becomes "b" when
// unset or empty.
TEST_F(Package_entry, EnvironmentTable) {
  using Vars = std::vector<std::pair<std::string, std::optional<std::string>>>;
  const std::string stub = archive.stublibs();
  struct Row {
    const char* name;
    Vars vars;
    // Empty when the row says nothing about PATH; the loop then sets PATH to A and expects
    // stublibs + ";" + A.
    std::string path;
    std::string ocamlrunparam;
    bool posix_only = false;  // two spellings of one name exist only there
  };
  const std::string a = archive.dir / "A";
  const std::string b = archive.dir / "B";
  // An empty PATH counts as none, so Path = B gives stublibs;B, but a PATH of A wins over it. With
  // neither, stublibs stands alone with no trailing separator.
  const Row rows[] = {
      {"PATH set", {{"PATH", a}}, stub + ";" + a, "b"},
      {"Path alone", {{"PATH", std::nullopt}, {"Path", b}}, stub + ";" + b, "b"},
      {"neither", {{"PATH", std::nullopt}, {"Path", std::nullopt}}, stub, "b"},
      {"PATH empty", {{"PATH", ""}}, stub, "b"},
      {"PATH empty, Path set", {{"PATH", ""}, {"Path", b}}, stub + ";" + b, "b", true},
      {"PATH and Path", {{"PATH", a}, {"Path", b}}, stub + ";" + a, "b", true},
      {"OCAMLRUNPARAM empty", {{"OCAMLRUNPARAM", ""}}, "", "b"},
      {"OCAMLRUNPARAM set", {{"OCAMLRUNPARAM", "v=0x400"}}, "", "v=0x400"},
      {"stale OCAMLLIB", {{"OCAMLLIB", a}, {"OTHER_SETTING", "a b%c"}}, "", "b"},
  };
  const std::string program = archive.program("package-setup");
  for (const Row& row : rows) {
    if (row.posix_only && windows) continue;
    SCOPED_TRACE(row.name);
    Vars vars = row.vars;
    // A row that removes PATH (nullopt) still names it, so nothing is added and "neither" really
    // runs without one.
    if (std::none_of(vars.begin(), vars.end(), [](const auto& v) { return v.first == "PATH"; }))
      vars.emplace_back("PATH", a);
    const auto ran = run(program, {"--ci"}, vars);
    ASSERT_EQ(ran.exit_code, 0) << ran.err;
    const auto record = archive.record();
    ASSERT_TRUE(record);
    const auto& env = record->env;
    // Where the spellings are distinct names, a Path that came in must be gone, its value moved to
    // PATH. On Windows they are one name, so the lookup finds it.
    EXPECT_EQ(env.count("Path"), windows ? 1u : 0u);
    const auto path_value = env.find("PATH");
    ASSERT_NE(path_value, env.end());
    EXPECT_EQ(path_value->second, row.path.empty() ? stub + ";" + a : row.path);
    EXPECT_EQ(env.at("OCAMLRUNPARAM"), row.ocamlrunparam);
    // Checked for each row, so in "stale OCAMLLIB" the caller's value A must have been replaced.
    EXPECT_EQ(env.at("OCAMLLIB"), archive.lib_ocaml());
    for (const auto& [name, value] : row.vars) {
      // A variable the program has no interest in must arrive unchanged, space and percent sign
      // included.
      if (name == "OTHER_SETTING") {
        EXPECT_EQ(env.at(name), *value);
      }
    }
  }
}

// Any failure code of the child becomes 2. Even a child ending with 20 gives 2, so it cannot be
// mistaken for the program's own 20, which means no archive was found. A signal gives 128 plus its
// number: 15 gives 143.
TEST_F(Package_entry, ExitCodeTable) {
  struct Row {
    const char* end;  // PACKAGE_TEST_END
    int code;
    bool posix_only = false;
  };
  const Row rows[] = {
      {"0", 0},
      {"1", 2},
      {"22", 2},
      {"20", 2},
      {"24", 2},
      {"125", 2},
      {"signal 15", 128 + 15, true},
      {"signal 9", 128 + 9, true},
  };
  for (const char* name : programs) {
    const std::string program = archive.program(name);
    for (const Row& row : rows) {
      if (row.posix_only && windows) continue;
      SCOPED_TRACE(std::string(name) + " " + row.end);
      const auto ran = run(program, {}, {{"PACKAGE_TEST_END", row.end}});
      EXPECT_EQ(ran.exit_code, row.code);
      EXPECT_EQ(ran.err, "");
      // Shows that the code came from a child that ran, not from a failure before the start.
      EXPECT_TRUE(archive.record());
    }
  }
}

TEST_F(Package_entry, InterpreterThatCannotStartGives3) {
  const std::string program = archive.program("package-setup");
  const std::string sg = archive.root + "sg";
  struct Row {
    const char* name;
    std::function<void()> spoil;
  };
  // The rows run in order on one archive and repair nothing: the second writes its file where the
  // first removed the interpreter, and the third replaces the whole sg tree.
  const Row rows[] = {
      {"missing", [&] { ASSERT_TRUE(platform::files::remove_file(archive.interpreter())); }},
      // Also as root, a file without any execute permission cannot be run.
      {"not executable",
       [&] { test_support::write_file(archive.interpreter(), "not a program\n", 0644); }},
      {"sg is a file",
       [&] {
         ASSERT_TRUE(platform::files::remove_tree(sg));
         test_support::write_file(sg, "");
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A failed ASSERT inside the lambda returns from the lambda only; the test is marked failed,
    // but the loop goes on.
    row.spoil();
    const auto ran = run(program, {"--ci"});
    EXPECT_EQ(ran.exit_code, 3);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, "");
    EXPECT_FALSE(archive.record());
  }
}

// The interpreter would start and fail on its own (status 2): the missing
// program is found before anything starts.
TEST_F(Package_entry, PackageProgramMissingGives3) {
  struct Row {
    const char* name;
    std::function<void()> spoil;
  };
  // Order matters: the directory in the second row can take the program's name because the first
  // row removed the file.
  const Row rows[] = {
      {"missing", [&] { ASSERT_TRUE(platform::files::remove_file(archive.package_program())); }},
      {"a directory", [&] { ASSERT_TRUE(platform::files::make_dirs(archive.package_program())); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.spoil();
    for (const char* name : programs) {
      const auto ran = run(archive.program(name), {"--ci"});
      EXPECT_EQ(ran.exit_code, 3);
      EXPECT_EQ(ran.out, "");
      EXPECT_EQ(ran.err, "");
      EXPECT_FALSE(archive.record());
    }
  }
}

// The search examines three directories, starting with the program's own. From a/b these are b, a
// and the archive's top, so it succeeds; from a/b/c they are c, b and a, so it ends with 20.
TEST_F(Package_entry, ArchiveSearchFromTheProgramsDirectory) {
  struct Row {
    const char* name;
    const char* rel_dir;  // where the program lies, below the archive's top
    int code;
  };
  const Row rows[] = {
      {"top", "", 0},
      {"two levels down", "a/b", 0},
      // The archive's top would be the fourth directory examined.
      {"three levels down", "a/b/c", 20},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const char* name : programs) {
      const auto ran = run(archive.program(name, row.rel_dir), {});
      EXPECT_EQ(ran.exit_code, row.code);
      EXPECT_EQ(ran.out, "");
      EXPECT_EQ(ran.err, "");
      const auto record = archive.record();
      ASSERT_EQ(record.has_value(), row.code == 0);
      if (record) {
        // The expected paths start at the archive's top, wherever below it the program was copied.
        EXPECT_THAT(record->argv, ElementsAreArray(child_argv(archive, {"-v", "--color=always"})));
      }
    }
  }
}

TEST_F(Package_entry, WithoutAnArchiveEndsSilentlyWith20) {
  struct Row {
    const char* name;
    std::function<std::string()> place;  // makes the case; the program's path
  };
  // These lambdas return a string, so they use EXPECT: a fatal ASSERT needs a function returning
  // void.
  const Row rows[] = {
      {"no archive",
       [&] {
         // Three levels deep, so the directories examined are b, a and elsewhere, and none holds a
         // marker.
         const std::string outside = archive.dir / "elsewhere/a/b";
         EXPECT_TRUE(platform::files::make_dirs(outside));
         return archive.program_in("package-setup", outside);
       }},
      {".archivetree is a directory",
       [&] {
         EXPECT_TRUE(platform::files::remove_file(archive.root + ".archivetree"));
         EXPECT_TRUE(platform::files::make_dirs(archive.root + ".archivetree"));
         return archive.program("package-uninstall");
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto ran = run(row.place(), {"--ci", "anything"});
    EXPECT_EQ(ran.exit_code, 20);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, "");
    EXPECT_FALSE(archive.record());
  }
}

// A program found on PATH by a bare name looks for the archive beside its
// own file, wherever the current directory is: a directory anyone can write
// (here "planted", holding an archive of its own two levels up) chooses
// nothing that runs.
TEST_F(Package_entry, StartedByABareNameTheArchiveIsTheProgramsOwn) {
  const std::string planted = path::to_dir_path(archive.dir / "planted");
  archive.copy_archive_to(planted);
  // Two levels below the planted top, within reach of a search that wrongly began at the current
  // directory.
  const std::string deeper = planted + path::to_native_separators("sub/deeper");
  ASSERT_TRUE(platform::files::make_dirs(deeper));
  const std::string outside = archive.dir / "outside";
  ASSERT_TRUE(platform::files::make_dirs(outside));
  // The returned paths are not needed, since the rows reach both copies through PATH.
  archive.program_in("package-setup", outside);
  archive.program("package-setup");
  struct Row {
    const char* name;
    std::string program_dir;  // on PATH
    std::string cwd;
    int code;
  };
  const Row rows[] = {
      {"in the archive, started there", path::rem_empty_seg(archive.root), archive.root, 0},
      {"in the archive, started below a planted one", path::rem_empty_seg(archive.root), deeper, 0},
      {"outside any archive, started below a planted one", outside, deeper, 20},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Built by hand because the fixture's run() has no way to set the current directory.
    base::EnvMap env = archive.env;
    env.set("PATH", row.program_dir);
    test_support::Run_options options;
    options.env = env;
    options.cwd = row.cwd;
    const auto ran = archive.run({"package-setup", "--ci", "x"}, options);
    EXPECT_EQ(ran.exit_code, row.code) << ran.err;
    EXPECT_EQ(ran.err, "");
    const auto record = archive.record();
    ASSERT_EQ(record.has_value(), row.code == 0);
    if (!record) continue;
    // These paths lie in the program's own archive, so an interpreter started from the planted one
    // would fail the comparison.
    EXPECT_THAT(record->argv, ElementsAreArray(child_argv(archive, {"x"})));
    EXPECT_EQ(record->env.at("OCAMLLIB"), archive.lib_ocaml());
  }
}

TEST_F(Package_entry, NoQuestionWhenInputIsAPipe) {
  // Even an answer waiting on the pipe is never read.
  for (const char* end : {"0", "1"}) {
    SCOPED_TRACE(end);
    base::EnvMap env = archive.env;
    env.set("PACKAGE_TEST_END", end);
    test_support::Run_options options;
    options.env = env;
    options.stdin_text = "Y\nyes\n";
    // No --ci is passed, so the missing question cannot be put down to that flag.
    const auto ran = archive.run({archive.program("package-setup")}, options);
    EXPECT_EQ(ran.exit_code, std::string(end) == "0" ? 0 : 2);
    EXPECT_EQ(ran.err, "");
  }
}

}  // namespace
}  // namespace package_test
