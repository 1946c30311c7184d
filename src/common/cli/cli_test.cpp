/*
 * Runs command lines through an example tool built on cli and checks the outcome, exit code,
 * captured output and the values its commands received. A term tree is built around a Seen object,
 * the run helper evaluates it against an argument vector with string streams for output, and the
 * tests then compare the returned Ran and the Seen with what they expect. The command functions
 * keep a reference to Seen, so it must outlive the command. The last tests use smaller commands,
 * or call the markup and message functions directly.
 */
#include "common/cli/cli.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "common/platform/files.hpp"
#include "test_support.hpp"

namespace {

using cli::Info;
using cli::Ret;
using cli::Term;
using cli::Unit;

// A scratch directory with one subdirectory and one file.
struct Scratch {
  // Must stay the first member: the paths below are initialised from it, and members are
  // initialised in the order they are declared.
  test_support::TempDir tmp;
  std::string root = tmp.path();
  std::string dir = tmp / "d";
  std::string file = tmp / "f";
  // Google Test's ASSERT macros return from the function and so cannot be used in a constructor. A
  // failed EXPECT is recorded and construction goes on.
  Scratch() {
    EXPECT_TRUE(platform::files::make_dirs(dir));
    test_support::write_file(file, "x");
  }
};

// What the example commands saw when they ran.
struct Seen {
  // Labels in the order of evaluation. The run command's own function adds "run", so a trace
  // without that label shows that the function was not reached.
  std::vector<std::string> trace;
  bool yes = false;
  // Stays nullopt when the option is not given, which keeps "absent" apart from an empty text.
  std::optional<std::string> dir;
  std::string mode;
  std::vector<std::string> items;
  std::optional<std::string> target;
  cli::Log_options log;
  std::string prefix;
  std::string printed;  // what the help command listed
};

// A term that records its evaluation in the trace.
template <class T>
Term<T> traced(Seen& seen, std::string label, Term<T> term) {
  // Wraps the term in a function that notes the label and passes the value on unchanged. The
  // function needs the inner term's value, so a term that fails leaves no label: a bad --mode ends
  // the trace at "dir". The label is captured by copy because the term is used after this call
  // returns, while seen is captured by reference so that the test can read the result.
  return cli::app(
      [&seen, label](T v) {
        seen.trace.push_back(label);
        return v;
      },
      std::move(term));
}

// The command's function returns a Ret, which lets it choose between success, an error and a
// request for a help page; cli::ret turns that choice into the result of the evaluation.
cli::Cmd<Unit> help_cmd(Seen& seen) {
  auto topic =
      cli::pos(0, cli::string_conv(),
               Info{{}, "TOPIC", "The topic to get help on. `topics' lists the topics.", "", {}});
  auto help = [&seen](cli::Help_format format, std::vector<std::string> names,
                      std::optional<std::string> topic) -> Ret<Unit> {
    // Without a topic there is no command name to pass, so the tool's main page is requested.
    if (!topic) return Ret<Unit>::help(cli::Help_format::pager);
    // The list starts with "topics" itself, followed by the command names. This order is what the
    // topic listing prints and what the error for an unknown topic names.
    std::vector<std::pair<std::string, std::string>> topics = {{"topics", "topics"}};
    for (const auto& n : names) topics.emplace_back(n, n);
    // Parsing with an enum converter made from the list rejects unknown topics and words the
    // message with the alternatives. The error is passed on without asking for usage, so "help
    // nope" gives a single line.
    auto t = cli::enum_conv(topics).parse(*topic);
    if (!t) return Ret<Unit>::error(t.error().message);
    if (*t == "topics") {
      // The listing goes into seen, not to the output stream, so a test reads it from
      // seen.printed.
      for (const auto& [name, _] : topics) seen.printed += name + "\n";
      return Ret<Unit>::ok();
    }
    return Ret<Unit>::help(format, *t);
  };
  // The terms given to app must follow the order of the parameters of help: format, command names,
  // topic.
  return cli::Cmd<Unit>(
      cli::Cmd_info{"help",
                    "display help about $(mname) and $(mname) commands",
                    {cli::Section{"DESCRIPTION"},
                     cli::Paragraph{"Prints help about $(mname) commands and other subjects..."}},
                    std::nullopt,
                    "COMMON OPTIONS"},
      cli::ret(cli::app(help, cli::man_format_t(), cli::choice_names_t(), topic)));
}

// Builds a fresh command tree that reports into seen. With version set to nullopt the tool has no
// --version option, and giving one is an unknown option error.
cli::Cmd<Unit> example(Seen& seen, std::optional<std::string> version) {
  auto yes = traced(seen, "yes", cli::flag(Info{{"y", "yes"}, "", "Answer $(b,yes).", "", {}}));
  auto dir =
      traced(seen, "dir",
             cli::opt(cli::dir_conv(), Info{{"d", "dir"}, "LOCALDIR", "Use $(docv).", "", {}}));
  // When --mode is absent the command gets "a", and the help page test expects this to be shown as
  // "(absent=a)".
  auto mode = traced(seen, "mode",
                     cli::opt(cli::enum_conv<std::string>({{"a", "a"}, {"b", "b"}}),
                              std::string("a"), Info{{"mode"}, "MODE", "The mode.", "", "a"}));
  auto items = traced(
      seen, "items",
      cli::opt_all(cli::string_conv(), Info{{"item"}, "", "An item. May be repeated.", "", {}}));
  auto target = traced(seen, "target",
                       cli::pos(0, cli::string_conv(), Info{{}, "TARGET", "The target.", "", {}}));
  auto log = traced(seen, "log", cli::log_options_t());
  // The order of the terms after the function sets the order of evaluation, and it differs from
  // the order of the declarations above: log comes first. The trace tests depend on it, and the
  // function's parameters must match it.
  auto run = cli::app(
      [&seen](cli::Log_options l, bool y, std::optional<std::string> d, std::string m,
              std::vector<std::string> i, std::optional<std::string> t) {
        seen.trace.push_back("run");
        seen.log = l;
        seen.yes = y;
        seen.dir = d;
        seen.mode = m;
        seen.items = i;
        seen.target = t;
      },
      log, yes, dir, mode, items, target);

  // Not traced, so the need command reports its value through seen.prefix and leaves the trace
  // empty.
  auto prefix =
      cli::required(cli::string_conv(),
                    Info{{"prefix"}, "PREFIX", "$(docv) is the installation directory", "", {}});
  auto need = cli::app([&seen](std::string p) { seen.prefix = p; }, prefix);

  // The message has two lines and ends with its own newline. This exercises the indentation of
  // later lines and gives the blank line at the end of the expected error text.
  auto fail = cli::ret(cli::const_(Ret<Unit>::error("FATAL: boom\nsecond line\n")));
  auto fail_usage = cli::ret(cli::const_(Ret<Unit>::error("bad use", true)));
  auto thrower = cli::app([]() -> Unit { throw std::runtime_error("kaput"); });

  // The order matters: the unknown command message and the list of help topics name the commands
  // in this order. "fail" is also the beginning of "fail-usage", which the tests use for ambiguous
  // and exact names.
  std::vector<cli::Cmd<Unit>> cmds = {
      help_cmd(seen),
      cli::Cmd<Unit>(cli::Cmd_info{"run", "Runs $(tname) for $(mname)", {}, {}, "COMMON OPTIONS"},
                     run),
      cli::Cmd<Unit>(cli::Cmd_info{"need", "Needs a prefix", {}, {}, "COMMON OPTIONS"}, need),
      cli::Cmd<Unit>(cli::Cmd_info{"fail", "Fails", {}, {}, "COMMON OPTIONS"}, fail),
      cli::Cmd<Unit>(cli::Cmd_info{"fail-usage", "Fails with usage", {}, {}, "COMMON OPTIONS"},
                     fail_usage),
      cli::Cmd<Unit>(cli::Cmd_info{"throw", "Throws", {}, {}, "COMMON OPTIONS"}, thrower),
  };
  // The last argument is the term used when no command is given: an empty command line shows the
  // help page and exits with 0.
  return cli::group(
      cli::Cmd_info{
          "tool",
          "the example tool",
          {cli::Section{"COMMON OPTIONS"},
           cli::Paragraph{"These options are common to all commands."}, cli::Section{"MORE HELP"},
           cli::Paragraph{"Use $(mname) $(i,COMMAND) --help for help on a single command."}},
          version,
          "COMMON OPTIONS"},
      cmds, cli::ret(cli::const_(Ret<Unit>::help(cli::Help_format::auto_))));
}

struct Ran {
  cli::Outcome outcome;
  int code;
  std::string out;
  std::string err;
};

// Takes args by value so that the program path can be put in front without changing the caller's
// list. The messages do not show this path: they use the name in the command's Cmd_info, as the
// test with "install-user-x" shows. With catch_exceptions false, an exception from a command
// leaves this function and no Ran is returned.
Ran run(const cli::Cmd<Unit>& cmd, std::vector<std::string> args, bool catch_exceptions = true) {
  std::ostringstream out, err;
  args.insert(args.begin(), "/some/where/tool.exe");
  auto r = cli::eval_value(cmd, args, cli::Eval_options{catch_exceptions, &out, &err});
  return Ran{r.outcome, cli::exit_code(r.outcome), out.str(), err.str()};
}

// Without a newline find gives npos, and substr then returns the whole text.
std::string first_line(const std::string& s) { return s.substr(0, s.find('\n')); }

// A newline at the end adds no empty entry, but a blank line inside the text does: "a\n\n" gives
// "a" and "".
std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

TEST(CliEval, ErrorsAreReportedWithTheProgramNameAndExit124) {
  Scratch scratch;
  struct Case {
    std::vector<std::string> args;
    std::string first_line;
  };
  // Options are reported by their long name even when written short: "-d" gives '--dir', and
  // "--q=1" gives '--quiet'. In "-yd" the d is last and would take the next word, but "-v" looks
  // like an option, so the argument is missing. After "--" the word "a" fills TARGET, which leaves
  // "-b" as one argument too many. "-y" and "--yes" are the same flag, so giving both is a
  // repetition.
  const std::vector<Case> cases = {
      {{"bogus"},
       "tool: unknown command 'bogus'. Must be one of 'help', 'run', 'need', 'fail', "
       "'fail-usage' or 'throw'."},
      {{"run", "--nope"}, "tool: unknown option '--nope'."},
      {{"run", "--nope=3"}, "tool: unknown option '--nope'."},
      {{"run", "-z"}, "tool: unknown option '-z'."},
      {{"--version"}, "tool: unknown option '--version'."},
      {{"run", "--dir", scratch.tmp / "missing"},
       "tool: option '--dir': no directory `" + (scratch.tmp / "missing") + "'"},
      {{"run", "-d", scratch.file},
       "tool: option '--dir': `" + scratch.file + "' is not a directory"},
      {{"run", "--mode=c"}, "tool: option '--mode': invalid value `c', expected either `a' or `b'"},
      {{"run", "--color", "sometimes"},
       "tool: option '--color': invalid value `sometimes', expected one of `auto', `always' or "
       "`never'"},
      {{"run", "-y", "--yes"}, "tool: option '--yes' cannot be repeated"},
      {{"run", "--yes=no"}, "tool: option '--yes' is a flag, it cannot take the argument 'no'"},
      {{"run", "--yes=true"}, "tool: option '--yes' is a flag, it cannot take the argument 'true'"},
      {{"run", "--yes="}, "tool: option '--yes' is a flag, it cannot take the argument ''"},
      {{"run", "--q=1"}, "tool: option '--quiet' is a flag, it cannot take the argument '1'"},
      {{"run", "--verb", "x"},
       "tool: option '--verb' ambiguous and could be either '--verbosity' or '--verbose'"},
      {{"run", "--i=x", "--dir"}, "tool: option '--dir' needs an argument"},
      {{"f"}, "tool: command 'f' ambiguous and could be either 'fail' or 'fail-usage'"},
      {{"x"},
       "tool: unknown command 'x'. Must be one of 'help', 'run', 'need', 'fail', 'fail-usage' or "
       "'throw'."},
      {{"run", "--dir"}, "tool: option '--dir' needs an argument"},
      {{"run", "--dir", "--yes"}, "tool: option '--dir' needs an argument"},
      {{"run", "-yd", "-v"}, "tool: option '--dir' needs an argument"},
      {{"run", "--", "a", "-b"}, "tool: too many arguments, don't know what to do with '-b'"},
      {{"run", "x", "y"}, "tool: too many arguments, don't know what to do with 'y'"},
      {{"need"}, "tool: required option '--prefix' is missing"},
      {{"--help=bad"},
       "tool: option '--help': invalid value `bad', expected one of `auto', `pager', `groff' or "
       "`plain'"},
      {{"fail-usage"}, "tool: bad use"},
  };
  for (const Case& c : cases) {
    // A new Seen for each case keeps labels from an earlier command line out of the count below.
    Seen seen;
    auto cmd = example(seen, std::nullopt);
    Ran r = run(cmd, c.args);
    // Uses front(), so a case needs at least one argument.
    SCOPED_TRACE(c.args.front() + " " + (c.args.size() > 1 ? c.args[1] : ""));
    EXPECT_EQ(r.code, 124);
    EXPECT_EQ(first_line(r.err), c.first_line);
    EXPECT_EQ(r.out, "");
    // Counts "run" instead of asking for an empty trace, because terms before the bad value may
    // have been evaluated: a bad --dir still leaves "log" and "yes".
    EXPECT_EQ(std::count(seen.trace.begin(), seen.trace.end(), "run"), 0);
  }
}

TEST(CliEval, UsageHintNamesTheCommand) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> hint;
  };
  // A failure inside a command points to the help of both that command and the tool. For "bogus"
  // no command was chosen, so the tool's own usage and help are named.
  const std::vector<Case> cases = {
      {{"run", "--nope"},
       {"Usage: tool run [OPTION]... [TARGET]",
        "Try 'tool run --help' or 'tool --help' for more information."}},
      {{"need", "--nope"},
       {"Usage: tool need [OPTION]... --prefix=PREFIX",
        "Try 'tool need --help' or 'tool --help' for more information."}},
      {{"bogus"}, {"Usage: tool [COMMAND] ...", "Try 'tool --help' for more information."}},
  };
  for (const Case& c : cases) {
    Seen seen;
    Ran r = run(example(seen, std::nullopt), c.args);
    auto ls = lines(r.err);
    // Stops here on a wrong count, since begin() + 1 below needs at least one line. The first line
    // is the error itself, and the other two are the hint.
    ASSERT_EQ(ls.size(), 3u) << r.err;
    EXPECT_EQ(std::vector<std::string>(ls.begin() + 1, ls.end()), c.hint);
  }
}

TEST(CliEval, TermErrorPrintsEachLineAtTheColumnAfterTheProgramName) {
  Seen seen;
  Ran r = run(example(seen, std::nullopt), {"fail"});
  EXPECT_EQ(r.outcome, cli::Outcome::term_error);
  EXPECT_EQ(r.code, 124);
  // "tool: " is six characters wide, so the second line is indented by six spaces. The blank line
  // comes from the newline that ends the message plus the one added after it.
  EXPECT_EQ(r.err, "tool: FATAL: boom\n      second line\n\n");
}

TEST(CliEval, CommandRunsWithItsOptionsInEveryForm) {
  Scratch scratch;
  Seen seen;
  auto cmd = example(seen, std::nullopt);
  // Options may follow a positional argument: "-vv" comes after the target and still counts as
  // two, which raises the level to debug.
  Ran r = run(cmd, {"run", "-y", "--dir=" + scratch.dir, "--item", "a", "--item=b", "--mode", "b",
                    "tgt", "-vv"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(seen.yes);
  EXPECT_EQ(seen.dir, scratch.dir);
  EXPECT_EQ(seen.mode, "b");
  EXPECT_EQ(seen.items, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(seen.target, "tgt");
  EXPECT_EQ(seen.log.level, logs::Level::debug);

  Seen defaults;
  r = run(example(defaults, std::nullopt), {"run"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(defaults.yes);
  EXPECT_EQ(defaults.dir, std::nullopt);
  EXPECT_EQ(defaults.mode, "a");
  EXPECT_TRUE(defaults.items.empty());
  EXPECT_EQ(defaults.target, std::nullopt);

  Seen dashes;
  // In the joined word, y is a flag, so reading goes on to d, which takes the rest of the word as
  // its directory. The "=" form lets an item begin with a dash, and "--" does the same for the
  // target.
  r = run(example(dashes, std::nullopt), {"run", "--item=-x", "-yd" + scratch.dir, "--", "-t"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(dashes.items, (std::vector<std::string>{"-x"}));
  EXPECT_EQ(dashes.dir, scratch.dir);
  EXPECT_TRUE(dashes.yes);
  EXPECT_EQ(dashes.target, "-t");

  Seen need;
  r = run(example(need, std::nullopt), {"need", "--prefix", "inst"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(need.prefix, "inst");

  // "--opt=" gives the empty text, never the next word.
  Seen empty;
  r = run(example(empty, std::nullopt), {"run", "--item=", "--item", "", "tgt"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(empty.items, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(empty.target, "tgt");
  // The same Seen still holds "inst" from the run above, so finding an empty prefix shows that the
  // empty text was really delivered.
  r = run(example(need, std::nullopt), {"need", "--prefix="});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(need.prefix, "");
}

TEST(CliEval, CommandsAndLongOptionsMayBeWrittenShort) {
  Scratch scratch;
  Seen seen;
  // A shortened name needs enough letters to match one name. "--verbosi" is the shortest that
  // picks --verbosity, because "--verbos" also begins --verbose.
  Ran r = run(example(seen, std::nullopt), {"ru", "--y", "--di", scratch.dir, "--mo=b", "--it", "a",
                                            "--item=b", "--verbosi=debug", "--", "--y"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(seen.yes);
  EXPECT_EQ(seen.dir, scratch.dir);
  EXPECT_EQ(seen.mode, "b");
  EXPECT_EQ(seen.items, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(seen.log.level, logs::Level::debug);
  // After "--" a word is an argument, however it begins.
  EXPECT_EQ(seen.target, "--y");

  // A whole name wins over the longer names it begins.
  Seen fail;
  r = run(example(fail, std::nullopt), {"fail"});
  EXPECT_EQ(r.err, "tool: FATAL: boom\n      second line\n\n");
  Seen help;
  // "ne" fits the need command alone, and help is shown although the required --prefix is missing.
  // The page title joins the tool and command names with a hyphen.
  r = run(example(help, std::nullopt), {"ne", "--he=plain"});
  EXPECT_EQ(r.outcome, cli::Outcome::help) << r.err;
  EXPECT_NE(r.out.find("tool-need"), std::string::npos) << r.out;
}

TEST(CliEval, TermsAreEvaluatedInOrderAndStopAtTheFirstBadValue) {
  Scratch scratch;
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> trace;
  };
  // The trace follows the order of the terms in run, not that of the command line: with "--item x
  // --mode z" the bad mode stops evaluation before items. A bad --verbosity leaves the trace empty
  // because log is the first term and gets no label when it fails.
  const std::vector<Case> cases = {
      {{"run"}, {"log", "yes", "dir", "mode", "items", "target", "run"}},
      // The log options' effects happen before the bad directory is seen.
      {{"run", "--dir", scratch.file}, {"log", "yes"}},
      {{"run", "--verbosity=loud"}, {}},
      {{"run", "--item", "x", "--mode", "z"}, {"log", "yes", "dir"}},
      // Syntax errors stop everything before any term runs.
      {{"run", "--nope", "--dir", scratch.file}, {}},
  };
  for (const Case& c : cases) {
    Seen seen;
    // The result is not needed here, as the trace alone tells how far evaluation went.
    run(example(seen, std::nullopt), c.args);
    EXPECT_EQ(seen.trace, c.trace) << c.args.back();
  }
}

TEST(CliEval, HelpAndVersion) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> version;
    cli::Outcome outcome;
    std::string out_first_line;
  };
  // The first case has no arguments and reaches help through the tool's default term; the "help"
  // cases reach it through a command's function. Both end with the same outcome as --help and exit
  // with 0.
  const std::vector<Case> cases = {
      {{}, std::nullopt, cli::Outcome::help, "NAME"},
      {{"--help"}, std::nullopt, cli::Outcome::help, "NAME"},
      {{"--help=plain"}, std::nullopt, cli::Outcome::help, "NAME"},
      {{"--help", "groff"}, std::nullopt, cli::Outcome::help, "NAME"},
      {{"run", "--help"}, std::nullopt, cli::Outcome::help, "NAME"},
      {{"help"}, std::nullopt, cli::Outcome::help, "NAME"},
      {{"help", "run"}, std::nullopt, cli::Outcome::help, "NAME"},
      {{"--version"}, "1.2.3", cli::Outcome::version, "1.2.3"},
      {{"run", "--version"}, "1.2.3", cli::Outcome::version, "1.2.3"},
      // Help is looked at before the version, and before any term runs.
      {{"run", "--version", "--help"}, "1.2.3", cli::Outcome::help, "NAME"},
  };
  for (const Case& c : cases) {
    Seen seen;
    Ran r = run(example(seen, c.version), c.args);
    EXPECT_EQ(r.outcome, c.outcome) << r.err;
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(first_line(r.out), c.out_first_line);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(seen.trace.empty());
  }
}

TEST(CliEval, HelpPagesRenderTheMarkupAsPlainText) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> version;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  // Expected lines include their indentation: 7 spaces for an item or paragraph and 11 for the
  // text under an item.
  const std::vector<Case> cases = {
      {{"--help"},
       "1.0",
       {"       tool - the example tool", "       tool [COMMAND] ...", "COMMANDS",
        "       run [OPTION]... [TARGET]", "           Runs run for tool",
        "       Use tool COMMAND --help for help on a single command.", "MORE HELP",
        "           Show version information."},
       {}},
      {{"--help"}, std::nullopt, {}, {"--version"}},
      {{"run", "--help=plain"},
       std::nullopt,
       {"       tool-run - Runs run for tool", "       tool run [OPTION]... [TARGET]",
        "       -d LOCALDIR, --dir=LOCALDIR", "           Use LOCALDIR.", "       -y, --yes",
        "           Answer yes.", "       --mode=MODE (absent=a)", "       TARGET",
        "       --color=WHEN (absent=auto)",
        "           Colorize the output. WHEN must be one of auto, always or never.",
        "       --help[=FMT] (default=auto)", "       -v, --verbose",
        "       --verbosity=LEVEL (absent=warning)"},
       {}},
      {{"need", "--help"},
       std::nullopt,
       {"       --prefix=PREFIX (required)", "           PREFIX is the installation directory"},
       {}},
      {{"help", "help"},
       std::nullopt,
       {"       tool-help - display help about tool and tool commands",
        "       Prints help about tool commands and other subjects...",
        "       --man-format=FMT (absent=pager)"},
       {}},
  };
  for (const Case& c : cases) {
    Seen seen;
    Ran r = run(example(seen, c.version), c.args);
    ASSERT_EQ(r.code, 0) << r.err;
    auto ls = lines(r.out);
    // A present text must equal a whole line, spaces included, whereas an absent text is searched
    // for anywhere in the page.
    for (const auto& p : c.present)
      EXPECT_NE(std::find(ls.begin(), ls.end(), p), ls.end()) << p << "\n" << r.out;
    for (const auto& a : c.absent) EXPECT_EQ(r.out.find(a), std::string::npos) << a;
    // No "$(" may remain, which shows that the markup in the page was replaced. The width check
    // counts bytes, which equals columns for ASCII text.
    EXPECT_EQ(r.out.find("$("), std::string::npos) << r.out;
    for (const auto& l : ls) EXPECT_LE(l.size(), 80u) << l;
  }
}

TEST(CliEval, GeneratedItemsJoinTheCommandsOwnSection) {
  Seen seen;
  Ran r = run(example(seen, std::nullopt), {"--help"});
  auto ls = lines(r.out);
  // Comparing the positions checks the order of the page: COMMANDS, then COMMON OPTIONS with the
  // tool's own paragraph, the generated --help item, and MORE HELP.
  auto common = std::find(ls.begin(), ls.end(), "COMMON OPTIONS");
  auto paragraph =
      std::find(ls.begin(), ls.end(), "       These options are common to all commands.");
  auto help_item = std::find(ls.begin(), ls.end(), "       --help[=FMT] (default=auto)");
  auto commands = std::find(ls.begin(), ls.end(), "COMMANDS");
  auto more = std::find(ls.begin(), ls.end(), "MORE HELP");
  ASSERT_NE(common, ls.end());
  EXPECT_LT(commands, common);
  EXPECT_LT(common, paragraph);
  EXPECT_LT(paragraph, help_item);
  EXPECT_LT(help_item, more);
  // One heading shows that the generated options were added to the section the tool wrote, whose
  // name its Cmd_info also gives for options, and not to a second section of the same name.
  EXPECT_EQ(std::count(ls.begin(), ls.end(), "COMMON OPTIONS"), 1);
}

TEST(CliEval, HelpCommandTopics) {
  Seen seen;
  auto cmd = example(seen, std::nullopt);
  Ran r = run(cmd, {"help", "topics"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(seen.printed, "topics\nhelp\nrun\nneed\nfail\nfail-usage\nthrow\n");
  // The command can be evaluated again after an earlier run. An unknown topic is an error from the
  // term, with exit code 124 and no usage lines.
  r = run(cmd, {"help", "nope"});
  EXPECT_EQ(r.code, 124);
  EXPECT_EQ(r.err,
            "tool: invalid value `nope', expected one of `topics', `help', `run', `need', `fail', "
            "`fail-usage' or `throw'\n");
  r = run(cmd, {"help", "need"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(first_line(r.out), "NAME");
  EXPECT_NE(r.out.find("tool-need - Needs a prefix"), std::string::npos);
}

TEST(CliEval, ExceptionsAreCaughtOrPropagated) {
  Seen seen;
  auto cmd = example(seen, std::nullopt);
  Ran r = run(cmd, {"throw"});
  EXPECT_EQ(r.outcome, cli::Outcome::exception);
  // An uncaught exception has its own exit code, 125, apart from the 124 of command line and term
  // errors.
  EXPECT_EQ(r.code, 125);
  EXPECT_EQ(r.err, "tool: internal error, uncaught exception:\n      kaput\n");
  // With catching turned off the exception passes through eval_value and the run helper to the
  // caller.
  EXPECT_THROW(run(cmd, {"throw"}, false), std::runtime_error);
}

TEST(CliEval, CommandEvaluatedOnItsOwnIsItsOwnMainCommand) {
  // Without a group around it, the command's own name starts the messages and the hint names a
  // single --help.
  auto cmd = cli::Cmd<Unit>(
      cli::Cmd_info{"install-user-x", "Installs x", {}, {}, "COMMON OPTIONS"},
      cli::app([](std::string) {},
               cli::required(cli::string_conv(), Info{{"prefix"}, "PREFIX", "", "", {}})));
  Ran r = run(cmd, {"--prefix"});
  EXPECT_EQ(r.outcome, cli::Outcome::parse_error);
  EXPECT_EQ(r.err,
            "install-user-x: option '--prefix' needs an argument\n"
            "Usage: install-user-x [OPTION]... --prefix=PREFIX\n"
            "Try 'install-user-x --help' for more information.\n");
  EXPECT_EQ(run(cmd, {"--prefix", "p"}).outcome, cli::Outcome::ok);
}

TEST(CliEval, ValueOfTheTermIsHandedBack) {
  auto cmd = cli::Cmd<int>(cli::Cmd_info{"count", "", {}, {}, "OPTIONS"},
                           cli::flag_count(Info{{"v"}, "", "", "", {}}));
  std::ostringstream out, err;
  // Calls eval_value directly because the run helper accepts only Cmd<Unit>. The first word is the
  // program name and is not counted; "-v" adds 1 and "-vv" adds 2, giving 3.
  auto r = cli::eval_value(cmd, {"count", "-v", "-vv"}, {true, &out, &err});
  EXPECT_EQ(r.outcome, cli::Outcome::ok);
  EXPECT_EQ(r.value, 3);
  // eval gives the exit code itself, where eval_value gives an outcome and the value.
  EXPECT_EQ(cli::eval(cmd, {"count", "-x"}, {true, &out, &err}), 124);
}

TEST(CliLogOptions, LevelAndStyle) {
  using L = logs::Level;
  struct Case {
    std::vector<std::string> args;
    std::optional<cli::Style_renderer> style;
    std::optional<L> level;
  };
  // One -v raises the level from warning to info, and two or more give debug. --verbosity wins
  // over -v, and -q wins over both. A level of nullopt means quiet, which is different from the
  // default of warning. For the style, nullopt stands for auto, whether given or by default.
  const std::vector<Case> cases = {
      {{}, std::nullopt, L::warning},
      {{"-v"}, std::nullopt, L::info},
      {{"-v", "--verbose"}, std::nullopt, L::debug},
      {{"-vvv"}, std::nullopt, L::debug},
      {{"-q", "-v"}, std::nullopt, std::nullopt},
      {{"--verbosity=quiet"}, std::nullopt, std::nullopt},
      {{"--verbosity", "error", "-v"}, std::nullopt, L::error},
      {{"-q", "--verbosity=debug"}, std::nullopt, std::nullopt},
      {{"--verbosity=info"}, std::nullopt, L::info},
      {{"--color=always"}, cli::Style_renderer::ansi, L::warning},
      {{"--color", "never"}, cli::Style_renderer::plain, L::warning},
      {{"--color=auto"}, std::nullopt, L::warning},
  };
  for (const Case& c : cases) {
    auto cmd = cli::Cmd<cli::Log_options>(cli::Cmd_info{"log", "", {}, {}, "OPTIONS"},
                                          cli::log_options_t());
    std::vector<std::string> argv = {"log"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::ostringstream out, err;
    auto r = cli::eval_value(cmd, argv, {true, &out, &err});
    // Must pass before value is read below, since a failed evaluation has no value to look at.
    ASSERT_EQ(r.outcome, cli::Outcome::ok) << err.str();
    EXPECT_EQ(r.value->style_renderer, c.style) << argv.back();
    EXPECT_EQ(r.value->level, c.level) << argv.back();
  }
}

TEST(CliMarkup, RendersAsPlainText) {
  // The names are given in the order used for $(mname), $(tname) and $(docv).
  cli::Markup_names names{"prog", "cmd", "DIR"};
  struct Case {
    std::string in;
    std::string out;
  };
  // In these literals "\\" is one backslash. A backslash before $, a parenthesis or another
  // backslash makes that character plain text, and one at the very end stays. Unknown names and
  // markup without a closing parenthesis are kept as written.
  const std::vector<Case> cases = {
      {"$(docv) is the directory", "DIR is the directory"},
      {"Use $(mname) $(i,COMMAND) --help", "Use prog COMMAND --help"},
      {"$(tname) of $(b,--staging-files)", "cmd of --staging-files"},
      {"$(b,\\$OPAMROOT/<switchname>)", "$OPAMROOT/<switchname>"},
      {"cost \\$5 \\(approx\\) a\\\\b", "cost $5 (approx) a\\b"},
      {"plain (parenthesis) and $ alone", "plain (parenthesis) and $ alone"},
      {"$(unknown) and $(b,unclosed", "$(unknown) and $(b,unclosed"},
      {"trailing \\", "trailing \\"},
  };
  for (const Case& c : cases) EXPECT_EQ(cli::render_markup(c.in, names), c.out) << c.in;

  // The text contains both "$(" and backslashes, so rendering it unescaped would change it.
  // Escaping and then rendering must give back the same text.
  const std::string raw = "(& opam env) -split '\\r?\\n' | eval $(opam env)";
  EXPECT_EQ(cli::render_markup(cli::escape(raw), names), raw);
  // Inside $(b,...) the first unescaped ")" would end the markup early, so the parentheses must be
  // escaped too.
  EXPECT_EQ(cli::render_markup("$(b," + cli::escape(raw) + ")", names), raw);
}

TEST(CliConv, Messages) {
  EXPECT_EQ(cli::err_no("directory", "x"), "no directory `x'");
  EXPECT_EQ(cli::err_not_dir("x"), "`x' is not a directory");
  // The wording depends on the count: one value stands alone, two use "either", and three use "one
  // of" with "or" before the last.
  EXPECT_EQ(cli::alternatives_text({"a"}), "`a'");
  EXPECT_EQ(cli::alternatives_text({"a", "b"}), "either `a' or `b'");
  // Passing false writes the values as $(b,...) markup in place of the quotes.
  EXPECT_EQ(cli::alternatives_text({"a", "b", "c"}, false), "one of $(b,a), $(b,b) or $(b,c)");
}

}  // namespace
