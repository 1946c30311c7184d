/*
 * Exercises the runner's command-line terms by placing each in a small throwaway command,
 * evaluating it on a made-up argument list, and comparing the exit code, the printed text and the
 * value that reached the action. Path and archive-search rules are checked through the detail
 * functions, which take the path style and the outside facts as arguments, so Windows rows need no
 * Windows host. Behaviour that ends the process runs in gtest's exit tests, in a child process
 * whose exit code and standard error are the evidence. Log level, styling, program name and
 * working directory belong to the whole process, so cases that change the level or directory put
 * it back.
 */
#include "installer/runner/cmdliner_runner.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "common/log/log.hpp"
#include "common/log/style.hpp"
#include "common/platform/files.hpp"
#include "common/startup/startup.hpp"
#include "installer/box/ombrixbox.hpp"
#include "installer_test_support.hpp"
#include "test_support.hpp"

namespace cr = velq_install_runner::cmdliner_runner;
namespace fp = velq_install_api::forward_progress;
namespace pl = velq_install_runner::path_location;
namespace lc = velq_install_api::log_config;
namespace registry = velq_install_register::registry;
namespace rt = velq_install_register::register_types;
using fp::Exit_code;
using ::testing::HasSubstr;
using velq_install_api::Abi_v2;

namespace {

// A constant term reads nothing from the command line, so the unwrapping under test is the sole
// thing that can alter or stop the value.
cli::Term<fp::t<int>> progress_t(fp::t<int> p) { return cli::const_(std::move(p)); }

// A command whose action records the value the unwrapped term gave.
cli::Cmd<cli::Unit> recording(cli::Term<int> term, std::optional<int>& seen) {
  // The action holds a reference to `seen`, which must therefore outlive the command. If
  // evaluation ends before the action, `seen` keeps its earlier content.
  return cli::Cmd<cli::Unit>(cli::Cmd_info{"c", "doc", {}, std::nullopt, "COMMON OPTIONS"},
                             cli::app([&seen](int v) { seen = v; }, std::move(term)));
}

// The argument list is the program name alone, so parsing cannot fail for lack of options. The
// texts go to local streams and are dropped; an exception thrown by the term leaves this call,
// which the Completed case below depends on.
int run(const cli::Cmd<cli::Unit>& cmd) {
  std::ostringstream out, err;
  return cli::eval(cmd, {"c"}, {false, &out, &err});
}

TEST(UnwrapProgress, ProceedAndCompleted) {
  struct Row {
    const char* name;
    fp::t<int> progress;
    std::optional<int> with_default;
  };
  // The default passed below is 7 and the Proceed value is 3. The numbers differ so that each row
  // tells which source was used: Proceed 3 must give 3 even though a default exists, and
  // Completed, which carries no value, must give 7.
  const Row rows[] = {
      {"proceed", fp::Proceed<int>{3, fp::stderr_fatallog}, 3},
      {"completed", fp::Completed{}, 7},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::optional<int> seen;
    EXPECT_EQ(run(recording(cr::unwrap_progress_t(7, progress_t(row.progress)), seen)), 0);
    EXPECT_EQ(seen, row.with_default);
  }
  std::optional<int> seen;
  EXPECT_EQ(run(recording(cr::unwrap_progress_nodefault_t(
                              progress_t(fp::Proceed<int>{3, fp::stderr_fatallog})),
                          seen)),
            0);
  EXPECT_EQ(seen, 3);
  // A plain try block is used so that the message can be compared as well as the type. ADD_FAILURE
  // is reached just when run returns normally, which would mean that Completed had been accepted.
  try {
    run(recording(cr::unwrap_progress_nodefault_t(progress_t(fp::Completed{})), seen));
    ADD_FAILURE() << "no failure";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Completed forward progress was not expected");
  }
}

TEST(UnwrapProgress, StopEndsTheProcessBeforeTheAction) {
  // The expected exit code comes from to_int_exitcode, which gives 20 plus the index of the code:
  // 20 for Exit_transient_failure and 24 for Exit_upgrade_required. Two codes are tried so that
  // one fixed exit value could not satisfy the test.
  for (const auto code : {Exit_code::Exit_transient_failure, Exit_code::Exit_upgrade_required}) {
    const auto term = cli::app(
        [](int v) {
          // EXPECT_EXIT evaluates the command in a child process, so a variable set there is lost
          // to the test. The action therefore reports itself on standard error, and the matcher
          // below demands that this text is absent.
          std::fputs("the action ran\n", stderr);
          return v;
        },
        cr::unwrap_progress_nodefault_t(progress_t(fp::Stop{code})));
    std::optional<int> seen;
    EXPECT_EXIT(run(recording(term, seen)),
                ::testing::ExitedWithCode(fp::exit_code::to_int_exitcode(code)),
                ::testing::Not(::testing::HasSubstr("the action ran")));
  }
}

TEST(EvalProgress, OutcomeTable) {
  enum class Term_does { proceed, complete, stop_24, report_error, throw_ };
  struct Row {
    const char* name;
    Term_does does;
    std::vector<std::string> argv;
    int code;
  };
  // The help row uses a term that would stop with 24, so its 0 shows that help takes precedence
  // over the term's result. The unknown-option row uses a term that would proceed, so its 21 can
  // come from parsing alone. A reported error and an escaped exception share the code 20.
  const Row rows[] = {
      {"proceed", Term_does::proceed, {"p"}, 0},
      {"completed", Term_does::complete, {"p"}, 0},
      {"stop", Term_does::stop_24, {"p"}, 24},
      {"help", Term_does::stop_24, {"p", "--help"}, 0},
      {"unknown option", Term_does::proceed, {"p", "--bogus"}, 21},
      {"term error", Term_does::report_error, {"p"}, 20},
      {"exception", Term_does::throw_, {"p"}, 20},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The work sits in a function given to cli::app so that it happens during evaluation. An
    // exception thrown while the command is being built would leave the test instead of being
    // turned into an exit code by eval_progress.
    const auto term = cli::ret(cli::app([does = row.does]() -> cli::Ret<fp::t<int>> {
      switch (does) {
        case Term_does::proceed:
          return cli::Ret<fp::t<int>>::ok(fp::Proceed<int>{1, fp::stderr_fatallog});
        case Term_does::complete:
          return cli::Ret<fp::t<int>>::ok(fp::Completed{});
        case Term_does::stop_24:
          return cli::Ret<fp::t<int>>::ok(fp::Stop{Exit_code::Exit_upgrade_required});
        case Term_does::report_error:
          return cli::Ret<fp::t<int>>::error("it went wrong");
        case Term_does::throw_:
          throw std::runtime_error("escaped");
      }
      // Each enumerator above returns or throws, so this line is not reached by a valid value; it
      // gives the function a result on the path after the switch.
      return cli::Ret<fp::t<int>>::error("unreachable");
    }));
    const cli::Cmd<fp::t<int>> cmd(cli::Cmd_info{"p", "doc", {}, std::nullopt, "COMMON OPTIONS"},
                                   term);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // eval_progress accepts no output streams, so help and error texts go to the process's own
    // streams. Capturing keeps them out of the test log, and they are discarded because this table
    // is about the exit code.
    const int code = cr::eval_progress(cmd, row.argv);
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, row.code);
  }
}

}  // namespace

namespace {

struct Evaluated {
  int code;
  std::string out;
  std::string err;
};

template <class T>
Evaluated evaluate(const cli::Cmd<T>& cmd, std::vector<std::string> args) {
  // Evaluation expects the program name at index 0, so callers list just the options and topics.
  // `args` is a copy because it is changed here.
  args.insert(args.begin(), "runner");
  std::ostringstream out, err;
  const int code = cli::eval(cmd, args, {false, &out, &err});
  return {code, out.str(), err.str()};
}

// A manual page's words joined by single spaces, so that a text can be
// found whatever the page's line breaks.
std::string flattened(const std::string& page) {
  // Extraction with >> skips any run of blanks and line breaks, so "MORE HELP\n       Use runner"
  // becomes "MORE HELP Use runner". The first word gets no leading space, and an empty page gives
  // an empty text.
  std::string flat;
  std::istringstream words(page);
  for (std::string w; words >> w;) flat += (flat.empty() ? "" : " ") + w;
  return flat;
}

// A command whose action keeps what the term gave.
template <class T>
cli::Cmd<cli::Unit> keeping(const cli::Term<T>& term, std::optional<T>& kept) {
  // The outer optional tells whether the action ran at all. When T is itself optional, an engaged
  // `kept` holding an empty value means that the action ran without the option, while an empty
  // `kept` means that it never ran. `kept` is captured by reference and must outlive the command.
  return cli::Cmd<cli::Unit>(cli::Cmd_info{"runner", "doc", {}, std::nullopt, "COMMON OPTIONS"},
                             cli::app([&kept](T v) { kept = std::move(v); }, term));
}

// Logging and styling as a test expects them, whatever a case changed.
class Runner_cli : public ::testing::Test {
 protected:
  // setup_log changes the level and both streams for the whole process. Without this reset a row
  // that turns logging off would silence the fatal lines that later tests look for.
  void TearDown() override {
    logs::set_level(logs::Level::warning);
    logs::style::set_ansi(logs::style::Stream::out, false);
    logs::style::set_ansi(logs::style::Stream::err, false);
  }
};

TEST_F(Runner_cli, LogOptionsTable) {
  using lc::Style_renderer;
  using logs::Level;
  struct Row {
    std::vector<std::string> args;
    std::optional<Style_renderer> renderer;
    std::optional<Level> level;
  };
  // The rows fix the precedence: -q wins over --verbosity and -v, and --verbosity wins over any
  // number of -v. One -v raises the default warning to info, two give debug, and a third changes
  // nothing. An empty level means that logging is off, and "--color=auto" is kept as an empty
  // renderer.
  const Row rows[] = {
      {{}, std::nullopt, Level::warning},
      {{"-q"}, std::nullopt, std::nullopt},
      {{"--quiet", "--verbosity=debug", "-v"}, std::nullopt, std::nullopt},
      {{"-v"}, std::nullopt, Level::info},
      {{"-v", "-v"}, std::nullopt, Level::debug},
      {{"-v", "--verbose", "-v"}, std::nullopt, Level::debug},
      {{"--verbosity=error"}, std::nullopt, Level::error},
      {{"--verbosity", "quiet"}, std::nullopt, std::nullopt},
      {{"--verbosity=info", "-v", "-v"}, std::nullopt, Level::info},
      {{"--color=always"}, Style_renderer::Ansi, Level::warning},
      {{"--color=never", "-v"}, Style_renderer::None, Level::info},
      {{"--color=auto"}, std::nullopt, Level::warning},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.args));
    std::optional<lc::t> kept;
    const auto ran = evaluate(keeping(cr::setup_log_t(), kept), row.args);
    ASSERT_EQ(ran.code, 0) << ran.err;
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->style_renderer, row.renderer);
    EXPECT_EQ(kept->level, row.level);
    // The choice also holds for the rest of the process.
    EXPECT_EQ(logs::level(), row.level);
    // Without an explicit renderer the styling depends on what the stream is, so the table checks
    // it for "always" and "never" alone. The next test covers detection.
    if (row.renderer) {
      EXPECT_EQ(logs::style::is_ansi(logs::style::Stream::err),
                *row.renderer == Style_renderer::Ansi);
    }
  }
  // A refused value gives the command-line error code 124 and must leave `kept` empty, which shows
  // that the action did not run with some fallback configuration.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"--color=blue"}, {"--verbosity=loud"}}) {
    std::optional<lc::t> kept;
    const auto ran = evaluate(keeping(cr::setup_log_t(), kept), bad);
    EXPECT_EQ(ran.code, 124);
    EXPECT_THAT(ran.err, HasSubstr("invalid value"));
    EXPECT_FALSE(kept);
  }
}

TEST_F(Runner_cli, SetupLogWithoutRendererStylesNoPipe) {
  // The test's standard error is no terminal: "auto" leaves it plain, an
  // explicit renderer decides alone.
  logs::style::set_ansi(logs::style::Stream::err, true);
  const auto config = cr::setup_log(std::nullopt, std::nullopt);
  EXPECT_FALSE(logs::style::is_ansi(logs::style::Stream::err));
  EXPECT_EQ(logs::level(), std::nullopt);
  // Absent choices are written out as "quiet" and "auto" rather than left out. A component command
  // that receives no verbosity argument would log at its default of warning, so leaving the
  // argument out would lose the request for silence.
  EXPECT_EQ(lc::to_args(config), (std::vector<std::string>{"--verbosity=quiet", "--color=auto"}));
  cr::setup_log(lc::Style_renderer::Ansi, logs::Level::debug);
  EXPECT_TRUE(logs::style::is_ansi(logs::style::Stream::err));
  EXPECT_TRUE(logs::style::is_ansi(logs::style::Stream::out));
}

TEST_F(Runner_cli, PrefixIsRequiredAndMadeAbsolute) {
  const std::string cwd = *platform::files::current_dir();
  const std::string sep(1, base::path::dir_sep());
  struct Row {
    std::vector<std::string> args;
    int code;
    std::optional<std::string> prefix;
    std::string err;
  };
  const std::string absolute = base::path::join(cwd, "abs");
  // Expected paths are built from the real working directory, because prefix_dir_t takes no
  // directory of its own. The "a/../b" row must keep its ".." part: shortening it to "b" could
  // name another directory when "a" is a symbolic link.
  const Row rows[] = {
      {{"--prefix", "inst"}, 0, base::path::join(cwd, "inst"), ""},
      // Joined, not normalised.
      {{"--prefix=a/../b"},
       0,
       base::path::join(cwd, base::path::to_native_separators("a/../b")),
       ""},
      {{"--prefix", absolute}, 0, absolute, ""},
      {{}, 124, std::nullopt, "runner: required option '--prefix' is missing\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.args));
    std::optional<std::string> kept;
    const auto ran = evaluate(keeping(cr::prefix_dir_t(), kept), row.args);
    EXPECT_EQ(ran.code, row.code);
    EXPECT_EQ(kept, row.prefix);
    // An empty `err` means that the row makes no demand on standard error. The missing-option text
    // is compared as a beginning, so further lines after it do not matter.
    if (!row.err.empty()) {
      EXPECT_THAT(ran.err, ::testing::StartsWith(row.err));
    }
  }
  // The empty text is no path: an invalid-argument failure for the
  // runner's exception guard.
  std::optional<std::string> kept;
  EXPECT_THROW(evaluate(keeping(cr::prefix_dir_t(), kept), {"--prefix="}), std::invalid_argument);
}

TEST_F(Runner_cli, DirectoryOptionsRefuseWhatIsNoDirectory) {
  test_support::TempDir dir;
  const std::string file = dir / "a file";
  test_support::write_file(file, "x");
  const std::string missing = dir / "missing";
  struct Row {
    const char* option;
    // The terms are returned by reference, so the table keeps their addresses and runs the same
    // checks on the three options without copying them.
    const cli::Term<std::optional<std::string>>* term;
  };
  const Row options[] = {{"--staging-files", &cr::staging_files_opt_t()},
                         {"--static-files", &cr::static_files_opt_t()},
                         {"--opam-context", &cr::opam_context_opt_t()}};
  for (const Row& option : options) {
    SCOPED_TRACE(option.option);
    // Three states must be told apart: the action did not run, it ran without the option, and it
    // ran with a directory. `kept` is not cleared between the evaluations below, so their order
    // matters.
    std::optional<std::optional<std::string>> kept;
    auto ran = evaluate(keeping(*option.term, kept), {option.option, file});
    EXPECT_EQ(ran.code, 124);
    EXPECT_THAT(ran.err, ::testing::StartsWith(std::string("runner: option '") + option.option +
                                               "': `" + file + "' is not a directory\n"));
    EXPECT_FALSE(kept);
    ran = evaluate(keeping(*option.term, kept), {option.option, missing});
    EXPECT_EQ(ran.code, 124);
    // A missing path and an existing file are refused with different wording, "no directory" here
    // and "is not a directory" above, though both end with 124.
    EXPECT_THAT(ran.err, HasSubstr("': no directory `" + missing + "'\n"));
    // A directory is taken as written.
    ran = evaluate(keeping(*option.term, kept), {option.option, dir.path()});
    EXPECT_EQ(ran.code, 0);
    EXPECT_EQ(kept, std::optional<std::optional<std::string>>(dir.path()));
    ran = evaluate(keeping(*option.term, kept), {});
    // `kept` still holds the directory from the evaluation before. Finding an empty inner value
    // therefore shows that the action ran again and overwrote it.
    EXPECT_EQ(kept, std::optional<std::optional<std::string>>(std::optional<std::string>()));
  }
}

TEST_F(Runner_cli, CommonRunnerArgsForBothStagingSources) {
  const lc::t defaults = lc::create(std::nullopt, logs::Level::warning);
  // The kind of source picks the option: a switch prefix is handed on as "--opam-context", a
  // directory as "--staging-files", and just one of them appears. The comparison is exact, so the
  // order of the arguments is fixed as well, with the log arguments first.
  EXPECT_EQ(cr::common_runner_args(defaults, "C:\\prefix", pl::Staging_from_switch{"C:\\sw"}),
            (std::vector<std::string>{"--verbosity=warning", "--color=auto", "--prefix",
                                      "C:\\prefix", "--opam-context", "C:\\sw"}));
  EXPECT_EQ(cr::common_runner_args(lc::create(lc::Style_renderer::None, logs::Level::debug), "/p",
                                   pl::Staging_from_dir{"/a/sg"}),
            (std::vector<std::string>{"--verbosity=debug", "--color=never", "--prefix", "/p",
                                      "--staging-files", "/a/sg"}));
}

// A runner's group: two commands around "help".
cli::Cmd<cli::Unit> runner_group() {
  // The "$(tname)" markup is replaced by the command's name when a page is printed, so the page of
  // install-user-a must read "does install-user-a". The help table depends on that expansion.
  auto plain = [](const char* name) {
    return cli::Cmd<cli::Unit>(
        cli::Cmd_info{name, "does $(tname)", {}, std::nullopt, "COMMON OPTIONS"},
        cli::const_(cli::Unit{}));
  };
  // The commands are deliberately out of alphabetical order with "help" in the middle. The topic
  // list and the invalid-value message must show them in this order, so sorting them would make
  // the table below fail.
  return cli::group(cli::Cmd_info{"runner", "the runner", cr::help_secs(), "1.0", "COMMON OPTIONS"},
                    std::vector<cli::Cmd<cli::Unit>>{plain("install-user-b"), cr::help_cmd(),
                                                     plain("install-user-a")});
}

TEST_F(Runner_cli, HelpCommandTopics) {
  struct Row {
    std::vector<std::string> args;
    int code;
    std::string out_has;
    std::string err;
  };
  const Row rows[] = {
      {{"help", "topics"}, 0, "topics\ninstall-user-b\nhelp\ninstall-user-a\n", ""},
      {{"help", "install-user-a"}, 0, "runner-install-user-a - does install-user-a", ""},
      {{"help"},
       0,
       "MORE HELP\n       Use runner COMMAND --help for help on a single command.",
       ""},
      {{"help", "--man-format=plain", "help"}, 0, "TOPIC", ""},
      {{"help", "bogus"},
       124,
       "",
       "runner: invalid value `bogus', expected one of `topics', `install-user-b', `help' or "
       "`install-user-a'\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.args));
    ::testing::internal::CaptureStdout();
    const auto ran = evaluate(runner_group(), row.args);
    // The topic list goes to the process's standard output, while other text may go to the stream
    // given to evaluate. Joining the two lets one column describe the expected text wherever it
    // was written.
    const std::string printed = ::testing::internal::GetCapturedStdout() + ran.out;
    EXPECT_EQ(ran.code, row.code);
    EXPECT_THAT(printed, HasSubstr(row.out_has));
    // Standard error is compared in full for each row, so a successful request for help must print
    // nothing there.
    EXPECT_EQ(ran.err, row.err);
  }
}

TEST_F(Runner_cli, HelpPageDocumentsTheTopic) {
  const auto ran = evaluate(runner_group(), {"help", "--help"});
  EXPECT_EQ(ran.code, 0);
  for (const char* part :
       {"display help about runner and runner commands", "Prints help about runner commands",
        "The topic to get help on. `topics' lists the topics.", "COMMON OPTIONS",
        "--man-format=FMT"})
    EXPECT_THAT(ran.out, HasSubstr(part));
}

TEST_F(Runner_cli, OpamContextManualPrintsItsTextAsWritten) {
  const auto cmd =
      cli::Cmd<cli::Unit>(cli::Cmd_info{"runner", "doc", {}, std::nullopt, "COMMON OPTIONS"},
                          cli::app([](std::optional<std::string>) {}, cr::opam_context_opt_t()));
  const std::string flat = flattened(evaluate(cmd, {"--help=plain"}).out);
  // The manual language gives "$(...)" a meaning, as "$(tname)" shows above, and the option's text
  // contains "$(opam env)" as well as backslashes. These parts must reach the reader literally,
  // since they are commands to be copied. The page is flattened first because they may be broken
  // across lines.
  for (const char* part :
       {"--opam-context=OPAM_SWITCH_PREFIX",
        "will not be used for staging files if --staging-files specified",
        "$OPAMROOT/<switchname> for a global Opam switch",
        "commands like `(& opam env) -split '\\r?\\n' | ForEach-Object { Invoke-Expression $_ }` "
        "for Windows PowerShell or `eval $(opam env)`."})
    EXPECT_THAT(flat, HasSubstr(part));
}

// Components a, b (installs after a), and nothing else.
registry::t two_components() {
  registry::t reg;
  for (auto [name, deps] :
       {std::pair<const char*, std::vector<std::string>>{"a", {}}, {"b", {"a"}}}) {
    velq_install_api::Component c;
    c.component_name = name;
    // This dependency is what the selector table relies on: choosing b must bring in a, and a must
    // come before it.
    c.install_depends_on = deps;
    registry::add_component(reg, std::move(c));
  }
  return reg;
}

TEST_F(Runner_cli, ComponentSelectorTable) {
  const registry::t reg = two_components();
  struct Row {
    std::vector<std::string> args;
    std::vector<std::string> selected;
  };
  // Choosing b yields a and b through the dependency, while choosing a yields a alone. A name that
  // matches no component selects nothing and is not an error, and next to a valid name it has no
  // effect. "--component=" counts as a name, the empty one, so it selects nothing rather than
  // everything.
  const Row rows[] = {
      {{}, {"a", "b"}},           {{"--component", "b"}, {"a", "b"}},
      {{"--component=a"}, {"a"}}, {{"--component", "nothing"}, {}},
      {{"--component="}, {}},     {{"--component", "nothing", "--component", "a"}, {"a"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.args));
    std::optional<std::vector<std::string>> kept;
    const auto ran =
        evaluate(keeping(cr::component_selector_t(rt::phase::Install_phase), kept), row.args);
    ASSERT_EQ(ran.code, 0) << ran.err;
    const auto selector = cr::to_selector(*kept);
    // The Every_component alternative may arise just from an absent option. Treating an unmatched
    // or empty name like "no name" would turn a mistyped selection into an operation on all
    // components.
    EXPECT_EQ(std::holds_alternative<rt::Every_component>(selector), row.args.empty());
    // The function returns the component's own name, so the collected values show both which
    // components were visited and in what order.
    const auto names = registry::install_eval(
        reg, selector,
        [](const velq_install_api::Component& c) -> fp::t<std::string> {
          return fp::Proceed<std::string>{c.component_name, fp::stderr_fatallog};
        },
        fp::stderr_fatallog);
    ASSERT_TRUE(fp::is_proceed(names));
    EXPECT_EQ(std::get<fp::Proceed<std::vector<std::string>>>(names).value, row.selected);
  }
}

TEST_F(Runner_cli, ComponentSelectorManualByPhase) {
  // The option is the same in both phases and just its description changes, so each pair holds a
  // phrase belonging to its phase. Asking for the manual ends evaluation before the action, and
  // `kept` is not examined.
  for (const auto& [p, text] :
       {std::pair{rt::phase::Install_phase, "A component to install;"},
        std::pair{rt::phase::Uninstall_phase, "then all components are uninstalled."}}) {
    std::optional<std::vector<std::string>> kept;
    const std::string flat =
        flattened(evaluate(keeping(cr::component_selector_t(p), kept), {"--help=plain"}).out);
    EXPECT_THAT(flat, HasSubstr(text));
    EXPECT_THAT(flat, HasSubstr("--component=VAL"));
  }
}

// An absolute program path is searched from as invoked; a bare or a
// relative name from the program's own file, never from the current
// directory.
TEST(ExecDir, WhereTheSearchStarts) {
  using base::PathStyle;
  struct Row {
    PathStyle style;
    const char* program;
    std::optional<std::string> executable;  // as the system names it
    const char* dir;                        // nullptr: no start
  };
  // In the first row the two directories differ, and the absolute program path wins over the
  // system's name for the file. For bare, relative and empty names the second column decides. The
  // last row gives an executable that is itself relative: it would lead back to the current
  // directory, so it yields no start, just like an absent one.
  const Row rows[] = {
      {PathStyle::windows, "C:\\a\\b\\c\\prog.exe", "D:\\other\\prog.exe", "C:\\a\\b\\c\\"},
      {PathStyle::windows, "package-setup", "C:\\arch\\package-setup.exe", "C:\\arch\\"},
      {PathStyle::windows, "sub/package-setup.exe", "C:\\w\\sub\\package-setup.exe",
       "C:\\w\\sub\\"},
      {PathStyle::windows, "package-setup", std::nullopt, nullptr},
      {PathStyle::posix, "/x/y/package-setup", "/opt/package-setup", "/x/y/"},
      {PathStyle::posix, "package-setup", "/opt/arch/package-setup", "/opt/arch/"},
      {PathStyle::posix, "../b/package-setup", "/opt/b/package-setup", "/opt/b/"},
      {PathStyle::posix, "./package-setup", "/opt/arch/package-setup", "/opt/arch/"},
      {PathStyle::posix, "", "/opt/arch/package-setup", "/opt/arch/"},
      {PathStyle::posix, "package-setup", std::nullopt, nullptr},
      {PathStyle::posix, "package-setup", "package-setup", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.program);
    const auto dir = cr::detail::exec_dir_of(row.program, row.executable, row.style);
    if (row.dir) {
      ASSERT_TRUE(dir) << dir.error().message;
      EXPECT_EQ(*dir, row.dir);
    } else {
      // The streamed text is evaluated only when the expectation fails, which is when `dir` holds
      // a value; reading it is therefore valid there. The ASSERT above uses the error in the same
      // way.
      EXPECT_FALSE(dir) << *dir;
    }
  }
}

// A relative prefix is joined to the current directory; one relative to
// the current directory of a drive, to that drive's; neither is normalised.
// Other forms stay as given.
TEST(AbsolutePrefix, JoinedToTheCurrentDirectoryOfItsDrive) {
  using base::PathStyle;
  // The keys are the drive texts that absolute_prefix asks for, with "" for the plain current
  // directory. std::less<> permits lookup by string_view without building a string. The drive is
  // passed as written, so "z:inst" needs the lower-case key, and the result takes its spelling
  // from the directory found: "Z:\w\inst".
  const std::map<std::string, std::string, std::less<>> windows_dirs = {
      {"", "Z:\\w"}, {"C:", "C:\\Users\\me"}, {"z:", "Z:\\w"}};
  const std::map<std::string, std::string, std::less<>> posix_dirs = {{"", "/w"}};
  struct Row {
    PathStyle style;
    const char* prefix;
    const char* absolute;  // nullptr: the current directory cannot be read
  };
  // "C:tools\.." loses its drive and is joined to "C:\Users\me", giving "C:\Users\me\tools\..".
  // "D:x" has no entry in the map, so the lookup error must come back instead of a guessed path.
  // The same "C:tools" under posix is an ordinary relative name and lands below "/w".
  const Row rows[] = {
      {PathStyle::windows, "inst", "Z:\\w\\inst"},
      {PathStyle::windows, "a\\..\\b", "Z:\\w\\a\\..\\b"},
      {PathStyle::windows, "C:tools\\..", "C:\\Users\\me\\tools\\.."},
      {PathStyle::windows, "z:inst", "Z:\\w\\inst"},
      {PathStyle::windows, "C:.", "C:\\Users\\me\\."},
      {PathStyle::windows, "C:\\abs", "C:\\abs"},
      {PathStyle::windows, "\\rooted", "\\rooted"},
      {PathStyle::windows, "\\\\srv\\sh\\x", "\\\\srv\\sh\\x"},
      {PathStyle::windows, "\\\\.\\Z:\\x", "\\\\.\\Z:\\x"},
      {PathStyle::windows, "D:x", nullptr},
      {PathStyle::posix, "inst", "/w/inst"},
      {PathStyle::posix, "C:tools", "/w/C:tools"},
      {PathStyle::posix, "/abs", "/abs"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.prefix);
    const auto& dirs = row.style == PathStyle::windows ? windows_dirs : posix_dirs;
    const auto absolute = cr::detail::absolute_prefix(
        row.prefix,
        [&dirs](std::string_view drive) -> base::Result<std::string> {
          const auto found = dirs.find(drive);
          if (found == dirs.end()) return base::failf("no current directory for {}", drive);
          return found->second;
        },
        row.style);
    if (row.absolute) {
      ASSERT_TRUE(absolute) << absolute.error().message;
      EXPECT_EQ(*absolute, row.absolute);
    } else {
      EXPECT_FALSE(absolute) << *absolute;
    }
  }
}

// The upward search the archive search makes, on Windows paths with a fake
// file system: the directories it examines and what it finds.
TEST(ArchiveSearch, ThreeLevelsAndNeverTheRoot) {
  using base::PathStyle;
  struct Row {
    const char* start;
    const char* marker;  // the one ".archivetree" that exists
    std::vector<std::string> examined;
    std::optional<std::string> archive;
  };
  const Row rows[] = {
      {"C:\\a\\b\\c\\",
       "C:\\a\\.archivetree",
       {"C:\\a\\b\\c\\.archivetree", "C:\\a\\b\\.archivetree", "C:\\a\\.archivetree"},
       "C:\\a\\"},
      {"C:\\a\\b\\",
       "C:\\.archivetree",
       {"C:\\a\\b\\.archivetree", "C:\\a\\.archivetree"},
       std::nullopt},
      {"C:\\a\\b\\c\\d\\",
       "C:\\a\\.archivetree",
       {"C:\\a\\b\\c\\d\\.archivetree", "C:\\a\\b\\c\\.archivetree", "C:\\a\\b\\.archivetree"},
       std::nullopt},
      {".\\", ".\\.archivetree", {".\\.archivetree"}, ".\\"},
  };
  // The rows without an archive lead to a fatal line; with logging off they leave the test output
  // quiet. This is a plain TEST without the fixture's reset, so the level is restored at the end.
  logs::set_level(std::nullopt);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.start);
    std::vector<std::string> examined;
    const auto found = ombrixbox::detail::find_up_with(
        row.start, {std::string(cr::detail::archive_marker)}, cr::detail::archive_search_levels,
        [&](const std::string& p) -> base::Result<bool> {
          // Recording before answering keeps the order of the questions, so the row also proves
          // that the search stops at the first hit and asks for nothing beyond its limit.
          examined.push_back(p);
          return p == row.marker;
        },
        PathStyle::windows);
    EXPECT_EQ(examined, row.examined);
    // archive_dir_of works from the outcome of the search and does not search itself, so the
    // result of the fake file system can be passed straight to it.
    const auto archive = cr::detail::archive_dir_of(found, row.start, PathStyle::windows);
    if (row.archive) {
      ASSERT_TRUE(fp::is_proceed(archive));
      EXPECT_EQ(std::get<fp::Proceed<std::string>>(archive).value, *row.archive);
    } else {
      ASSERT_TRUE(std::holds_alternative<fp::Stop>(archive));
      EXPECT_EQ(std::get<fp::Stop>(archive).code, Exit_code::Exit_transient_failure);
    }
  }
  logs::set_level(logs::Level::warning);
}

TEST(ArchiveSearch, RealDirectories) {
  test_support::TempDir dir;
  test_support::write_file(dir / "top/.archivetree", "");
  // Writing a file below ".archivetree" makes that name a directory, which the "dirmark" row
  // needs.
  test_support::write_file(dir / "dirmark/.archivetree/x", "");
  for (const char* d : {"top/a/b/c/d", "dirmark/a"})
    ASSERT_TRUE(platform::files::make_dirs(dir / d));
  // The fatal lines compared below begin with this program name, and the level must let errors
  // through for them to appear at all.
  logs::set_program_name("runner");
  logs::set_level(logs::Level::warning);
  struct Row {
    const char* start;
    std::optional<const char*> archive;
    std::string id;  // of the fatal line
    std::string text;
  };
  const std::string not_located =
      "The archive directory containing .archivetree could not be located in ";
  // The limit of three on real directories: from top/a/b the search looks in b, a and top and
  // succeeds; from top/a/b/c it looks in c, b and a and stops one level short.
  const Row rows[] = {
      {"top", "top", "", ""},
      {"top/a/b", "top", "", ""},
      {"top/a/b/c", std::nullopt, "855c1e64", not_located},
      // A directory of that name marks nothing.
      {"dirmark/a", std::nullopt, "855c1e64", not_located},
      // The search itself fails: the id of its reporting site.
      {"top/missing", std::nullopt, "", ": No such directory"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.start);
    const std::string start = base::path::to_dir_path(dir / row.start);
    ::testing::internal::CaptureStderr();
    const auto archive = cr::detail::archive_dir_from(start);
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (row.archive) {
      ASSERT_TRUE(fp::is_proceed(archive));
      EXPECT_EQ(std::get<fp::Proceed<std::string>>(archive).value,
                base::path::to_dir_path(dir / *row.archive));
      EXPECT_EQ(err, "");
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<fp::Stop>(archive));
    EXPECT_EQ(std::get<fp::Stop>(archive).code, Exit_code::Exit_transient_failure);
    EXPECT_THAT(err, ::testing::StartsWith("runner: [ERROR] FATAL ["));
    // The row for a missing start leaves the id empty, so its id is not compared; the beginning of
    // the line and the text still are.
    if (!row.id.empty()) {
      EXPECT_THAT(err, HasSubstr("FATAL [" + row.id + "]."));
    }
    EXPECT_THAT(err, HasSubstr(row.text));
    if (row.text == not_located) {
      EXPECT_THAT(err, HasSubstr(start + " or an ancestor\n"));
    }
  }
}

// A bare name started in a directory that holds ".archivetree" (which
// anyone who can write there can plant) finds the archive beside the
// program's own file, not the current directory.
TEST(ArchiveSearch, BareProgramNameSearchesFromTheProgramsOwnFile) {
  test_support::TempDir dir;
  test_support::write_file(dir / "planted/.archivetree", "");
  test_support::write_file(dir / "archive/.archivetree", "");
  const std::string program = dir / "archive/bin/package-setup";
  test_support::write_file(program, "");
  const std::string cwd = *platform::files::current_dir();
  ASSERT_TRUE(platform::files::set_current_dir(dir / "planted"));
  // The start must be "archive/bin/", which holds no marker, so the search climbs one level to
  // "archive/". The working directory has a marker too, and a search beginning there would succeed
  // with the wrong directory, which the final comparison would reveal.
  const auto start = cr::detail::exec_dir_of("package-setup", program);
  ASSERT_TRUE(start) << start.error().message;
  const auto archive = cr::detail::archive_dir_from(*start);
  // The working directory is shared by the whole process, so it is set back before the outcome of
  // the search is judged.
  ASSERT_TRUE(platform::files::set_current_dir(cwd));
  ASSERT_TRUE(fp::is_proceed(archive));
  EXPECT_EQ(std::get<fp::Proceed<std::string>>(archive).value,
            base::path::to_dir_path(dir / "archive"));
}

TEST(ArchiveSearch, RunnerOutsideAnArchiveEndsSilentlyWith20) {
  // The test program lies in the build tree, which holds no archive.
  logs::set_level(std::nullopt);
  const registry::t reg = two_components();
  // Building the term is enough to end the process, because the archive is searched at that moment
  // and not on evaluation; the call must therefore stand inside EXPECT_EXIT. The pattern "^$"
  // requires that standard error stays empty.
  EXPECT_EXIT(cr::ctx_for_runner_t(rt::phase::Install_phase, Abi_v2::Windows_x86_64, "a", reg),
              ::testing::ExitedWithCode(20), "^$");
  logs::set_level(logs::Level::warning);
}

// Context creation makes its private directory under the default temporary
// directory: these run where it is the test's own.
using Create_context = installer_testing::Default_tmp_test;

TEST_F(Create_context, FillsTheContextFromTheOptions) {
  // This runs in the child process of the exit test, where a failed gtest expectation would not
  // reach the parent. Each check therefore prints its name when it fails, and the exit code
  // carries the verdict: 0 when all passed, 3 otherwise.
  auto check_and_exit = [&] {
    logs::set_program_name("runner");
    logs::set_level(logs::Level::warning);
    registry::t reg = two_components();
    const auto n = [](const char* p) { return base::path::to_native_separators(p); };
    const lc::t log_config = lc::create(lc::Style_renderer::Ansi, logs::Level::info);
    // An empty Default_dir means that there is no fallback source. The three arguments are the
    // ones the cases vary; the component stays "b", so "_" refers to b and "a" to its dependency.
    const auto make = [&](pl::Default_dir staging_default, std::optional<std::string> staging,
                          std::optional<std::string> opam) {
      return cr::create_context(rt::phase::Install_phase, staging_default, Abi_v2::Windows_x86_64,
                                "b", reg, log_config, n("/p"), n("/arch/"), staging, opam);
    };
    bool ok = true;
    const auto check = [&](const char* what, bool passed) {
      if (!passed) std::fprintf(stderr, "failed: %s\n", what);
      ok = ok && passed;
    };

    // With a staging directory each component has its own folder below it, then one per ABI or
    // "generic". So a's files resolve to /stg/a/windows_x86_64 and b's own generic files to
    // /stg/b/generic.
    const auto from_dir = make({}, n("/stg"), std::nullopt);
    check("proceeds", fp::is_proceed(from_dir));
    if (fp::is_proceed(from_dir)) {
      const auto& ctx = std::get<fp::Proceed<velq_install_api::context::t>>(from_dir).value;
      check("prefix", ctx.path_eval("%{prefix}%/bin") == n("/p/bin"));
      check("archive", ctx.eval("%{archive}%") == n("/arch/"));
      check("dependency", ctx.path_eval("%{a:share-abi}%") == n("/stg/a/windows_x86_64"));
      check("own", ctx.path_eval("%{_:share-generic}%") == n("/stg/b/generic"));
      check("name", ctx.eval("%{name}%") == "b");
      // The private directory's own name is not known in advance, so just its parent is compared
      // with the test's temporary directory.
      check("tmp", base::path::parent(ctx.eval("%{tmp}%")) == base::path::to_dir_path(tmp_dir()));
      check("abi", ctx.target_abi == Abi_v2::Windows_x86_64);
      check("log config", lc::to_args(ctx.log_config) ==
                              std::vector<std::string>{"--verbosity=info", "--color=always"});
    }
    // Below a switch the layout differs from a staging directory: the files of b lie in
    // share/velq-component-b/staging-files, followed by the ABI.
    const auto from_switch = make({}, std::nullopt, n("/sw"));
    check("switch", fp::is_proceed(from_switch) &&
                        std::get<fp::Proceed<velq_install_api::context::t>>(from_switch)
                                .value.path_eval("%{_:share-abi}%") ==
                            n("/sw/share/velq-component-b/staging-files/windows_x86_64"));
    // The fallback is a function, and its directory is used when both options are absent; it then
    // has the same layout as an explicit staging directory.
    const auto defaulted = make([&] { return n("/arch/sg"); }, std::nullopt, std::nullopt);
    check("default",
          fp::is_proceed(defaulted) &&
              std::get<fp::Proceed<velq_install_api::context::t>>(defaulted).value.path_eval(
                  "%{_:share-abi}%") == n("/arch/sg/b/windows_x86_64"));
    // Two ways to leave the source undecided: no option and no fallback, or both options at once.
    // Either must give Stop with 21, and neither option silently wins over the other.
    for (const auto& stopped :
         {make({}, std::nullopt, std::nullopt), make({}, n("/stg"), n("/sw"))}) {
      check("stop 21",
            std::holds_alternative<fp::Stop>(stopped) &&
                std::get<fp::Stop>(stopped).code == Exit_code::Exit_unrecoverable_failure);
    }
    startup::exit(ok ? 0 : 3);
  };
  // The pattern matches the fatal line that the stopped cases write, so this needs the warning
  // level set in the child. The directory listing afterwards is made by the parent once the child
  // has ended, and it must find no "path_eval_" entry left behind by the contexts created there.
  EXPECT_EXIT(check_and_exit(), ::testing::ExitedWithCode(0), "FATAL \\[a7fc52e2\\]");
  EXPECT_EQ(installer_testing::names_starting_with(tmp_dir(), "path_eval_"),
            std::vector<std::string>{});
}

}  // namespace
