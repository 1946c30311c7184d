// velq's command line as a user meets it: help, version, usage errors.
#include <gtest/gtest.h>

#include "common/platform/files.hpp"
#include "test_support.hpp"

namespace {

using Args = std::vector<std::string>;

// Runs of white space as one space, so that texts can be found in wrapped
// help pages.
std::string squeezed(std::string_view text) {
  // White space is dropped at the start and after a space already kept, and is otherwise written
  // as one space. So "\n  a \r\n b " becomes "a b ": nothing leads, but a run at the end leaves
  // one space.
  std::string out;
  for (char c : text) {
    bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (space && (out.empty() || out.back() == ' ')) continue;
    out.push_back(space ? ' ' : c);
  }
  return out;
}

// Windows consoles may end lines with CR LF.
std::string without_cr(std::string text) {
  // Drops each CR in the text, not just those before LF, so the expected texts can be written with
  // LF alone on every system.
  std::erase(text, '\r');
  return text;
}

// GoogleTest builds a new fixture for each test, so the home directory and the environment start
// fresh; the runs made within one test share both.
class VelqCli : public ::testing::Test {
 protected:
  void SetUp() override { env_ = test_support::isolated_env(home_.path()); }
  // The environment comes by value, so a caller can pass a changed copy while env_ stays as SetUp
  // left it. The run starts in the temporary home, which is what a relative directory such as "."
  // refers to.
  test_support::Program_run run(const Args& args, base::EnvMap env) {
    Args argv{test_support::built_program("velq")};
    argv.insert(argv.end(), args.begin(), args.end());
    test_support::Run_options options;
    options.env = std::move(env);
    options.cwd = home_.path();
    return test_support::run_program(argv, options);
  }
  test_support::Program_run run(const Args& args) { return run(args, env_); }
  // A directory that cannot be listed gives an empty list, just as an empty one does, so the
  // EXPECT_TRUE here is what makes the test fail in that case.
  std::vector<std::string> temp_entries() {
    auto names = platform::files::list_dir(home_ / "tmp");
    EXPECT_TRUE(names) << names.error().message;
    return names ? *names : std::vector<std::string>{};
  }
  test_support::TempDir home_;
  base::EnvMap env_;
};

TEST_F(VelqCli, HelpWithoutCommand) {
  // No arguments at all count as a request for help, not as a usage error: exit code 0, the page
  // on standard output and nothing on standard error.
  for (const Args& args : {Args{}, Args{"--help"}, Args{"--help=plain"}}) {
    SCOPED_TRACE(args.empty() ? "no arguments" : args.front());
    auto r = run(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    auto out = squeezed(r.out);
    EXPECT_NE(out.find("version [OPTION]... Prints the version of VelQ"), std::string::npos) << out;
    EXPECT_NE(out.find("init [OPTION]... Creates or updates an `_opam` subdirectory and "
                       "initializes the system if necessary"),
              std::string::npos)
        << out;
    // find gives npos, the largest value, for a missing text, so this comparison alone would pass
    // if init were absent; the searches above rule that out.
    EXPECT_LT(out.find("version [OPTION]"), out.find("init [OPTION]"));
  }
}

TEST_F(VelqCli, VersionIgnoresTheInstallationVariables) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> vars;
  };
  // The version does not come from the environment: variables that claim 9.9.9, even in a format
  // that init refuses, still give 2.1.1, and tracing adds nothing to standard error.
  const Case cases[] = {
      {"no installation", {}},
      {"another version installed",
       {{"OmbrixOCamlVarsVersion", "2"}, {"OmbrixOCamlVersion", "9.9.9"}}},
      {"unsupported variables format",
       {{"OmbrixOCamlVarsVersion", "3"}, {"OmbrixOCamlVersion", "9.9.9"}}},
      {"tracing on", {{"VELQ_BUILD_TRACE", "ON"}, {"VELQ_BUILD_TRACE_LEVEL", "2"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto env = env_;
    for (const auto& [name, value] : c.vars) env.set(name, value);
    auto r = run({"version"}, env);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(without_cr(r.out), "2.1.1\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(VelqCli, UsageErrorsRunNothing) {
  test_support::write_file(home_ / "a-file", "");
  struct Case {
    const char* name;
    Args args;
    std::string message;
  };
  // Most messages use an option's full name however it was typed: -d is reported as '--dir' and
  // --sys as '--system'. --d stays as typed because it begins both --dir and --disable-sandboxing.
  // Each expected text is a prefix, so it can stop before the details, as after "'--dir': ".
  const Case cases[] = {
      {"no --version option", {"--version"}, "velq: unknown option '--version'."},
      {"unknown command", {"deploy"}, "velq: unknown command 'deploy'"},
      {"unknown option of init", {"init", "--force"}, "velq: unknown option '--force'."},
      {"--dir naming a file", {"init", "--dir", home_ / "a-file"}, "velq: option '--dir': "},
      {"-d naming a missing directory",
       {"init", "-d", home_ / "missing"},
       "velq: option '--dir': "},
      {"--dir without its value", {"init", "--dir"}, "velq: option '--dir'"},
      {"version takes no argument", {"version", "extra"}, "velq: too many arguments"},
      {"a flag given true",
       {"init", "--system=true"},
       "velq: option '--system' is a flag, it cannot take the argument 'true'"},
      {"a flag given an empty value",
       {"init", "--yes="},
       "velq: option '--yes' is a flag, it cannot take the argument ''"},
      {"a flag written short given a value",
       {"init", "--sys=false"},
       "velq: option '--system' is a flag, it cannot take the argument 'false'"},
      {"an ambiguous option",
       {"init", "--d", "."},
       "velq: option '--d' ambiguous and could be either '--dir' or '--disable-sandboxing'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = run(c.args);
    EXPECT_EQ(r.exit_code, 124) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(without_cr(r.err).starts_with(c.message)) << r.err;
    EXPECT_NE(r.err.find("Usage: velq"), std::string::npos) << r.err;
    // A refused command line must leave nothing in the temporary directory, even for init, which
    // unpacks its scripts there.
    EXPECT_EQ(temp_entries(), std::vector<std::string>{});
  }
}

// A command or an option may be cut down to a beginning that fits one name: ver for version, in
// for init, --he for --help.
TEST_F(VelqCli, CommandsAndOptionsWrittenShort) {
  auto version = run({"ver"});
  EXPECT_EQ(version.exit_code, 0) << version.err;
  EXPECT_EQ(without_cr(version.out), "2.1.1\n");
  auto help = run({"in", "--he=plain"});
  EXPECT_EQ(help.exit_code, 0) << help.err;
  // This option belongs to init, so finding it shows that "in" led to init's own page.
  EXPECT_NE(squeezed(help.out).find("--non-system-compiler"), std::string::npos) << help.out;
}

TEST_F(VelqCli, InitDocumentsItsOptions) {
  auto r = run({"init", "--help=plain"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto out = squeezed(r.out);
  // The texts are written as squeezed leaves them, with wrapped lines joined by one space; a
  // double space in one of them could not match.
  const char* const texts[] = {
      "Creates or updates an `_opam` subdirectory and initializes the system if necessary",
      "The `_opam` directory, also known as the local opam switch, holds an OCaml compiler.",
      "The system that will be initialized is the OCaml system compiler, the \"opam root\" "
      "package cache, and a global `playground` opam switch",
      "-y, --yes Answer yes to all interactive yes/no questions",
      "-d LOCALDIR, --dir=LOCALDIR Use the specified local directory rather than the current "
      "directory",
      "--system Skip the creation of the `_opam` subdirectory but still initialize the system "
      "if it hasn't been initialized.",
      "--enable-imprecise-c99-float-ops This will enable simple but potentially imprecise "
      "implementations of C99 float operations, and is necessary on Windows machines with a "
      "pre-Haswell or pre-Piledriver CPU. It is also necessary with VirtualBox running a Windows "
      "virtual machine. Users with exacting requirements for mathematical accuracy, numerical "
      "precision, and proper handling of mathematical corner cases and error conditions may need "
      "to consider running their code outside of VirtualBox, on a modern CPU (anything after "
      "2013).",
      "--disable-sandboxing Disables the creation of sandboxes during `opam install` commands. "
      "Poorly written or malicious opam packages may erase or modify files on your macOS and "
      "Linux machines. Ignored for Windows and all other non-macOS and non-Linux machines.",
      "--non-system-compiler Create a non-system OCaml compiler unique to the newly created Opam "
      "switch rather than re-use the system OCaml compiler. A non-system OCaml compiler must be "
      "built from scratch so it will take minutes to compile, but the non-system OCaml compiler "
      "can be customized with options not present in the system OCaml compiler.",
  };
  for (const char* text : texts) EXPECT_NE(out.find(text), std::string::npos) << text;
}

}  // namespace
