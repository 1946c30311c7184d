// watchrelay as a user runs it: in front of a compiled recording stand-in
// for inotifywait (found on PATH, or under the installation home that
// OmbrixOCamlHome names) and, on Linux, in front of Debian's inotifywait.
#include <gtest/gtest.h>

#include "common/base/ocaml_escape.hpp"
#include "common/base/path.hpp"
#include "common/base/strings.hpp"
#include "common/platform/exe_lookup.hpp"
#include "common/platform/files.hpp"
#include "test_support.hpp"

namespace {

using Args = std::vector<std::string>;

bool on_windows() { return base::host_style == base::PathStyle::windows; }

// Standard error is written in text mode on Windows.
std::string unix_lines(std::string text) { return base::replace_all(text, "\r\n", "\n"); }

// The outer parentheses belong to the raw string, so each backslash here is a literal one. The
// value is six expressions joined by "|", which the tests expect last in the --excludei argument:
// with "-e a" the whole argument is "a|" followed by this text.
const std::string defaults = R"(\\#[^#]*#$|\\\..+|\\_esy|\\_opam|\\_build|\\\.git|\\_tmp)";
// Nineteen is the length of "watchrelay args = (", so continuation lines of the report align with
// the first field after the parenthesis.
const std::string indent(19, ' ');
// The same six expressions as in defaults, joined by "; " as the report prints lists; a change to
// one constant needs the same change in the other. It is built from indent, which must stay
// defined above it.
const std::string auto_added_line =
    indent +
    R"(exclude_auto_added=[\\#[^#]*#$; \\\..+; \\_esy; \\_opam; \\_build; \\\.git; \\_tmp];)" +
    "\n";

// Compared byte for byte: alone on standard output for a help option, and on standard error after
// the message for a command line error.
const std::string help_text =
    "watchrelay.exe [-r|--recursive] [--event TYPE] [-i|--include REGEX] [-e|--exclude REGEX] "
    "path\n"
    "\n"
    "Requirements: Either OmbrixOCamlHome environment value must be defined or `inotifywait` must "
    "be in the PATH.\n"
    "\n"
    "  -r Recurse subdirectories.\n"
    "  --recursive Recurse subdirectories.\n"
    "  --event Filter the event by the specified type.\n"
    "  -i Include paths_ref matching REGEX.\n"
    "  --include Include paths_ref matching REGEX.\n"
    "  -e Exclude paths_ref matching REGEX.\n"
    "  --exclude Exclude paths_ref matching REGEX.\n"
    "  -help  Display this list of options\n"
    "  --help  Display this list of options\n";

struct Recorded {
  std::string pid;
  Args args;  // argv[0] included, each in OCaml's quoted form
};

class WatchrelayProgram : public ::testing::Test {
 protected:
  // Runs before every test, on a fresh directory, so no test sees another's files or record.
  void SetUp() override {
    env_ = test_support::isolated_env(dir_.path());
    // The stand-in first on PATH under inotifywait's name; the current
    // directory is empty, so wildcards in arguments match nothing.
    install_stand_in(base::path::join(dir_ / "bin", platform::exe_name("inotifywait")));
    env_.set("PATH",
             base::join({dir_ / "bin", env_.get("PATH").value_or("")}, on_windows() ? ";" : ":"));
    env_.set("WATCHRELAY_TEST_RECORD", record_);
    ASSERT_TRUE(platform::files::make_dirs(cwd_));
  }

  static void install_stand_in(const std::string& path) {
    // The copy needs the execute bits of 0755 to be started on POSIX. Its location is free because
    // write_file makes the parent directories.
    test_support::write_file(path, test_support::read_file(VELQ_WATCHRELAY_STAND_IN), 0755);
  }

  // The location watchrelay derives from OmbrixOCamlHome. On POSIX it names
  // a file whose name holds the backslashes.
  static std::string under_home(const std::string& home) {
    // A home that already ends in a separator gets no second one: "C:\x" and "C:\x\" both lead to
    // "C:\x\tools\inotify-win\inotifywait.exe".
    const bool joined = home.ends_with('\\') || home.ends_with('/');
    return home + (joined ? "" : "\\") + "tools\\inotify-win\\inotifywait.exe";
  }

  // Line ends are made uniform in both streams here, so that the expected texts can be written
  // with "\n" for every host.
  test_support::Program_run run(const Args& args, const base::EnvMap& env) {
    Args argv{test_support::built_program("watchrelay")};
    argv.insert(argv.end(), args.begin(), args.end());
    test_support::Run_options options;
    options.env = env;
    options.cwd = cwd_;
    auto r = test_support::run_program(argv, options);
    r.out = unix_lines(r.out);
    r.err = unix_lines(r.err);
    return r;
  }
  test_support::Program_run run(const Args& args) { return run(args, env_); }

  // Gives nothing when no record file exists, which is how the tests tell that inotifywait was
  // never started.
  std::optional<Recorded> recorded() {
    auto exists = platform::files::exists(record_);
    if (!exists || !*exists) return std::nullopt;
    // The text is read before the file is removed, and the removal keeps this record from passing
    // for the next run's.
    auto lines = base::split(unix_lines(test_support::read_file(record_)), "\n");
    (void)platform::files::remove_file(record_);
    if (lines.empty()) return std::nullopt;
    // The record ends with a line feed, so splitting leaves an empty last element that is no
    // argument. A real empty argument is recorded as a pair of quotes and is not lost here.
    if (lines.back().empty()) lines.pop_back();
    Recorded r{lines.front(), Args(lines.begin() + 1, lines.end())};
    return r;
  }

  // Brings expected arguments into the form the record holds, so that both sides can be compared
  // directly.
  static Args quoted(const Args& args) {
    Args out;
    for (const auto& a : args) out.push_back(base::ocaml_quoted(a));
    return out;
  }

  // Must stay the first member: the initializers of record_ and cwd_ below use it, and members are
  // initialized in the order of declaration.
  test_support::TempDir dir_;
  base::EnvMap env_;
  std::string record_ = dir_ / "record";
  std::string cwd_ = dir_ / "cwd";
};

// What reaches inotifywait, found first on PATH or under the installation
// home.
TEST_F(WatchrelayProgram, ArgumentVector) {
  struct Case {
    const char* name;
    Args args;
    Args expected;  // after "--monitor", "--format", "%w\%f"
  };
  // The expected order is fixed whatever the order given: --recursive, --event, --excludei, then
  // the paths. Events, excludes and paths each come out last given first, so "a --event Created b
  // -r c" ends with "c b a", and "--event Created --event=Removed" becomes "delete,create".
  const Case cases[] = {
      {"nothing", {}, {"--excludei", defaults}},
      {"events most recent first",
       {"--event", "Created", "--event=Removed"},
       {"--event", "delete,create", "--excludei", defaults}},
      {"duplicate translations stay",
       {"--event", "Updated", "--event", "OwnerModified"},
       {"--event", "modify,modify", "--excludei", defaults}},
      {"unknown and other-case values dropped",
       {"--event", "created", "--event", "MovedTo", "--event", "Nope"},
       {"--event", "move", "--excludei", defaults}},
      {"no --event when none translates",
       {"--event", "created", "--event", "REMOVED"},
       {"--excludei", defaults}},
      {"excludes most recent first, then the defaults",
       {"-e", "a", "--exclude=b"},
       {"--excludei", "b|a|" + defaults}},
      {"includes reach no argument", {"-i", "x", "--include", "y"}, {"--excludei", defaults}},
      {"paths most recent first, options among them",
       {"a", "--event", "Created", "b", "-r", "c"},
       {"--recursive", "--event", "create", "--excludei", defaults, "c", "b", "a"}},
      {"-r twice gives one --recursive",
       {"-r", "d", "--recursive", "-r"},
       {"--recursive", "--excludei", defaults, "d"}},
      {"arguments arrive byte for byte",
       {"-e", R"(^.*\.(ml|mli)$ [a-z]+ {2} \d)", "caf\xC3\xA9 dir", R"(say "hi")", R"(trailing\)",
        R"(back\\"slash)", "", "tab\there", "semi;colon & amp"},
       {"--excludei", R"(^.*\.(ml|mli)$ [a-z]+ {2} \d|)" + defaults, "semi;colon & amp",
        "tab\there", "", R"(back\\"slash)", R"(trailing\)", R"(say "hi")", "caf\xC3\xA9 dir"}},
  };
  const std::string home = dir_ / "home";
  install_stand_in(under_home(home));
  base::EnvMap with_home = env_;
  with_home.set("OmbrixOCamlHome", home);
  const std::pair<const base::EnvMap*, std::string> locations[] = {
      {&env_, "inotifywait"},
      {&with_home, under_home(home)},
  };
  for (const auto& [env, program] : locations) {
    for (const auto& c : cases) {
      // The inner parentheses are needed: c.name is a plain char pointer, and adding a string
      // literal to it directly would not compile.
      SCOPED_TRACE(c.name + (" from " + program));
      auto r = run(c.args, *env);
      EXPECT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(r.out, "inotifywait stand-in ran\n");
      auto rec = recorded();
      // Ends the test when there is no record, because the lines below dereference it.
      ASSERT_TRUE(rec) << r.err;
      Args expected{program, "--monitor", "--format", R"(%w\%f)"};
      expected.insert(expected.end(), c.expected.begin(), c.expected.end());
      EXPECT_EQ(rec->args, quoted(expected));
    }
  }
}

// OmbrixOCamlHome names the installation; an empty value counts as unset.
TEST_F(WatchrelayProgram, LocationUnderTheInstallationHome) {
  // The space in the name checks that such a home still reaches the program as one path.
  const std::string home = dir_ / "Ombrix OCaml";
  install_stand_in(under_home(home));
  struct Case {
    const char* name;
    std::string home;
    std::string program;
  };
  const Case cases[] = {
      {"home", home, under_home(home)},
      {"home with a trailing backslash", home + "\\", under_home(home)},
      {"empty home searches PATH", "", "inotifywait"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    base::EnvMap env = env_;
    // Set even when the case's home is empty, so that the last case tests an empty variable and
    // not a missing one.
    env.set("OmbrixOCamlHome", c.home);
    auto r = run({"--event", "Created", "a path"}, env);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The line feeds on both sides make this match a whole line of the report, not a part of a
    // longer location.
    EXPECT_NE(r.err.find("\ninotifywait loc = " + c.program + "\n"), std::string::npos) << r.err;
    auto rec = recorded();
    ASSERT_TRUE(rec) << r.err;
    EXPECT_EQ(rec->args, quoted({c.program, "--monitor", "--format", R"(%w\%f)", "--event",
                                 "create", "--excludei", defaults, "a path"}));
  }
}

TEST_F(WatchrelayProgram, HelpAndCommandLineErrors) {
  // Error messages begin with the path the program was started by, which run() takes from the same
  // built_program call.
  const std::string program = test_support::built_program("watchrelay");
  struct Case {
    const char* name;
    Args args;
    int code;
    std::string out, err;
  };
  // The first deciding option wins: "--help -x" prints the help and ends with 0, while "-x --help"
  // is an error that ends with 2.
  const Case cases[] = {
      {"--help", {"a", "--help", "-x"}, 0, help_text, ""},
      {"-help", {"-help"}, 0, help_text, ""},
      {"unknown option",
       {"a", "-x", "--help"},
       2,
       "",
       program + ": unknown option '-x'.\n" + help_text},
      {"other letter case", {"-R"}, 2, "", program + ": unknown option '-R'.\n" + help_text},
      {"missing argument",
       {"a", "--exclude"},
       2,
       "",
       program + ": option '--exclude' needs an argument.\n" + help_text},
      {"value for a flag",
       {"-r=1"},
       2,
       "",
       program + ": wrong argument '1'; option '-r=1' expects no argument.\n" + help_text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = run(c.args);
    EXPECT_EQ(r.exit_code, c.code);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    // Neither help nor an error may get as far as starting inotifywait.
    EXPECT_FALSE(recorded()) << "inotifywait was started";
  }
}

TEST_F(WatchrelayProgram, Reports) {
  const std::string long_path = "/a rather long directory name/that goes on/and on/src";
  struct Case {
    const char* name;
    Args args;
    std::string err;
  };
  // The first report breaks between fields. In the wrapped case its first line is 66 characters
  // long, and " exclude=[a];" would make it 79, so that field moves down; the empty case keeps all
  // four fields in 69. The line of inotifywait's arguments is not broken, however long. The first
  // report shows events as given (Created), the last one as translated (create).
  const Case cases[] = {
      {"nothing given",
       {},
       "\nwatchrelay args = (recursive=false; event=[]; include=[]; exclude=[];\n" +
           auto_added_line + indent + "paths=[])\n" +
           "inotifywait loc = inotifywait\n"
           "inotifywait args = [--monitor; --format; %w\\%f; --excludei; " +
           defaults + "]\n"},
      {"wrapped",
       {"-r", "--event", "Created", "-i", "inc", "-e", "a", long_path, "b"},
       "\nwatchrelay args = (recursive=true; event=[Created]; include=[inc];\n" + indent +
           "exclude=[a];\n" + auto_added_line + indent + "paths=[b; " + long_path + "])\n" +
           "inotifywait loc = inotifywait\n"
           "inotifywait args = [--monitor; --format; %w\\%f; --recursive; --event; create; "
           "--excludei; a|" +
           defaults + "; b; " + long_path + "]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = run(c.args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(recorded());
  }
}

// No inotifywait where it is looked for: the error escapes, after the
// reports, with exit code 2.
TEST_F(WatchrelayProgram, HandOverFailure) {
  // Never created, so the location derived from it cannot exist.
  const std::string home = dir_ / "nowhere";
  const std::string empty_dir = dir_ / "empty";
  ASSERT_TRUE(platform::files::make_dirs(empty_dir));
  struct Case {
    const char* name;
    // Without a value the variable stays unset, as isolated_env leaves it.
    std::optional<std::string> home;
    std::string path;
    std::string loc;
    std::string fatal;
  };
  const Case cases[] = {
      {"execv", home, env_.get("PATH").value_or(""), under_home(home),
       "Fatal error: exception Unix.Unix_error(Unix.ENOENT, \"execv\", " +
           base::ocaml_quoted(under_home(home)) + ")\n"},
      {"execvp", std::nullopt, empty_dir, "inotifywait",
       "Fatal error: exception Unix.Unix_error(Unix.ENOENT, \"execvp\", \"inotifywait\")\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    base::EnvMap env = env_;
    if (c.home) env.set("OmbrixOCamlHome", *c.home);
    env.set("PATH", c.path);
    auto r = run({"x"}, env);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("\nwatchrelay args = (recursive=false;")) << r.err;
    // Checking the end of the text also fixes the order: location, arguments, then the error.
    EXPECT_TRUE(r.err.ends_with("\ninotifywait loc = " + c.loc +
                                "\ninotifywait args = [--monitor; --format; %w\\%f; --excludei; " +
                                defaults + "; x]\n" + c.fatal))
        << r.err;
    EXPECT_FALSE(recorded());
  }
}

// inotifywait's end is watchrelay's end: on POSIX the process is the same
// one; on Windows watchrelay waits for its child and takes its exit code.
TEST_F(WatchrelayProgram, EndsAsInotifywaitEnds) {
  base::EnvMap env = env_;
  env.set("WATCHRELAY_TEST_END", "5");
  env.set("WATCHRELAY_TEST_DELAY_MS", "300");
  auto r = run({"p"}, env);
  EXPECT_EQ(r.exit_code, 5) << r.err;
  EXPECT_EQ(r.out, "inotifywait stand-in ran\n");
  EXPECT_TRUE(recorded()) << "watchrelay ended before inotifywait";
}

TEST_F(WatchrelayProgram, ReplacesItsProcess) {
  if (on_windows()) GTEST_SKIP() << "Windows cannot replace a process";
  const std::string pid_file = dir_ / "pid";
  test_support::Run_options options;
  options.env = env_;
  options.cwd = cwd_;
  auto r = test_support::run_program({"sh", "-c", R"(echo $$ >"$0"; exec "$@")", pid_file,
                                      test_support::built_program("watchrelay"), "p"},
                                     options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  auto rec = recorded();
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->pid + "\n", test_support::read_file(pid_file));
}

// Debian's inotifywait reports a file made in the watched directory on
// standard output, in the process that watchrelay was.
TEST_F(WatchrelayProgram, RealInotifywait) {
  if (on_windows()) GTEST_SKIP() << "inotify-tools is for Linux";
  const auto real = platform::find_executable("inotifywait", "/usr/bin:/bin");
  if (!real) GTEST_SKIP() << "inotify-tools is not installed";
  const std::string watched = dir_ / "watched";
  ASSERT_TRUE(platform::files::make_dirs(watched));
  base::EnvMap env = env_;
  env.set("PATH", "/usr/bin:/bin");
  test_support::Run_options options;
  options.env = env;
  options.cwd = cwd_;
  // Waits (at most 20 s each) until the watches stand, then until the event
  // is out; prints the name of the program the relay's process runs.
  const char* script = R"(
    relay=$1 watched=$2 out=$3 err=$4
    "$relay" --event Created "$watched" >"$out" 2>"$err" &
    pid=$!
    wait_for() {
      i=0
      until eval "$1"; do
        i=$((i + 1))
        if [ $i -ge 200 ]; then echo "timed out: $1" >&2; kill $pid; exit 1; fi
        sleep 0.1
      done
    }
    wait_for 'grep -q "Watches established" "$err"'
    comm=$(cat /proc/$pid/comm)
    : >"$watched/new file"
    wait_for '[ -s "$out" ]'
    kill $pid
    wait $pid
    echo "$comm"
  )";
  const std::string out = dir_ / "out", err = dir_ / "err";
  // The second "sh" fills $0, so that the relay's path becomes $1.
  auto r = test_support::run_program(
      {"sh", "-c", script, "sh", test_support::built_program("watchrelay"), watched, out, err},
      options);
  EXPECT_EQ(r.exit_code, 0) << r.err << test_support::read_file(err);
  EXPECT_EQ(r.out, "inotifywait\n");
  // The format %w\%f gives the directory with its slash, a backslash, then the name.
  EXPECT_EQ(test_support::read_file(out), watched + "/\\new file\n");
  EXPECT_NE(test_support::read_file(err).find("inotifywait loc = inotifywait\n"),
            std::string::npos);
}

}  // namespace
