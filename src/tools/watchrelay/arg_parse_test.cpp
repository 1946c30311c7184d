/*
 * Runs the parser over a small option table and compares the calls its handlers received, the
 * status and the message. The run helper puts a program name before the arguments and logs each
 * handler call as a string, so one list shows both the order and the values. The last test calls
 * the parser directly, to choose the program name and to pass an empty vector.
 */
#include "tools/watchrelay/arg_parse.hpp"

#include <gtest/gtest.h>

namespace watchrelay::arg {
namespace {

using Strings = std::vector<std::string>;

// A parse over a small table whose handlers log what they were given.
struct Logged {
  Parse_result result;
  Strings log;
};

// The handlers write to the local log by reference, which is sound because they are called during
// the parse and not after the return.
Logged run(const Strings& args) {
  Logged out;
  const std::vector<Spec> specs = {
      {"-u", Unit{[&] { out.log.push_back("u"); }}, "Unit doc."},
      {"-s", String{[&](const std::string& s) { out.log.push_back("s:" + s); }}, "String doc."},
      {"--long", String{[&](const std::string& s) { out.log.push_back("long:" + s); }}, ""},
  };
  Strings argv{"prog"};
  argv.insert(argv.end(), args.begin(), args.end());
  out.result = parse(
      argv, specs, [&](const std::string& s) { out.log.push_back("anon:" + s); },
      "usage: prog [options]");
  return out;
}

// "--long" is absent because its documentation is empty, though the parser still accepts it. The
// help lines come last, since those options are appended to the table.
const std::string usage =
    "usage: prog [options]\n"
    "  -u Unit doc.\n"
    "  -s String doc.\n"
    "  -help  Display this list of options\n"
    "  --help  Display this list of options\n";

TEST(ArgParse, UsageListsDocumentedOptionsAndHelp) {
  EXPECT_EQ(run({"-help"}).result.message, usage);
}

TEST(ArgParse, CommandLines) {
  struct Case {
    const char* name;
    Strings args;
    Strings log;
    Status status;
    std::string error_line;  // before the usage, when not parsed
  };
  // The log column matters for failing rows too: "a -x b" logs anon:a and nothing for b, which
  // shows that handlers run up to the stop and not beyond it. In the row with "-s --help", the
  // help option is taken as a value, so the parse succeeds.
  const Case cases[] = {
      {"nothing", {}, {}, Status::parsed, ""},
      {"options among anonymous arguments",
       {"a", "-u", "b", "-s", "v", "c"},
       {"anon:a", "u", "anon:b", "s:v", "anon:c"},
       Status::parsed,
       ""},
      {"value after '='", {"--long=x=y", "-s="}, {"long:x=y", "s:"}, Status::parsed, ""},
      {"a value may begin with '-'",
       {"-s", "-u", "-s", "--help"},
       {"s:-u", "s:--help"},
       Status::parsed,
       ""},
      {"the empty argument is anonymous", {""}, {"anon:"}, Status::parsed, ""},
      {"repeated", {"-u", "-u"}, {"u", "u"}, Status::parsed, ""},
      {"help stops the parse", {"a", "--help", "b"}, {"anon:a"}, Status::help, ""},
      {"short help", {"-help"}, {}, Status::help, ""},
      {"unknown option", {"a", "-x", "b"}, {"anon:a"}, Status::bad, "prog: unknown option '-x'.\n"},
      {"unknown with '=' names the whole argument",
       {"--nope=1"},
       {},
       Status::bad,
       "prog: unknown option '--nope=1'.\n"},
      {"a lone dash is an option", {"-"}, {}, Status::bad, "prog: unknown option '-'.\n"},
      {"double dash is an option", {"--", "-u"}, {}, Status::bad, "prog: unknown option '--'.\n"},
      {"options are case-sensitive", {"-U"}, {}, Status::bad, "prog: unknown option '-U'.\n"},
      {"missing value at the end",
       {"-u", "-s"},
       {"u"},
       Status::bad,
       "prog: option '-s' needs an argument.\n"},
      {"value given to an option without one",
       {"-u=1"},
       {},
       Status::bad,
       "prog: wrong argument '1'; option '-u=1' expects no argument.\n"},
      {"value given to help",
       {"--help=x"},
       {},
       Status::bad,
       "prog: wrong argument 'x'; option '--help=x' expects no argument.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Logged got = run(c.args);
    EXPECT_EQ(got.log, c.log);
    EXPECT_EQ(got.result.status, c.status);
    // A help row has an empty error line, so its expected message is just the usage text; a
    // successful parse must leave the message empty.
    EXPECT_EQ(got.result.message, c.status == Status::parsed ? "" : c.error_line + usage);
  }
}

TEST(ArgParse, ErrorNamesTheProgramAsInvoked) {
  const std::vector<Spec> none;
  auto ignore = [](const std::string&) {};
  // The table is empty here, so the usage holds nothing but its heading and the two added help
  // options.
  EXPECT_EQ(parse({"C:\\bin\\w.exe", "-x"}, none, ignore, "u").message,
            "C:\\bin\\w.exe: unknown option '-x'.\n"
            "u\n  -help  Display this list of options\n  --help  Display this list of options\n");
  // With no program name at all the loop does not run, and the parse succeeds before the name
  // would be read.
  EXPECT_TRUE(parse({}, none, ignore, "u").status == Status::parsed);
}

}  // namespace
}  // namespace watchrelay::arg
