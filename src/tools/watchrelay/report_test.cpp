/*
 * Compares the report texts character by character, with most weight on where the argument report
 * breaks its lines. Two cases differ by a single letter to fix the margin exactly. The remaining
 * tests cover list brackets, the location line, the argument list built by inotifywait_argv, and
 * the quoting in the failure text.
 */
#include "tools/watchrelay/report.hpp"

#include <gtest/gtest.h>

namespace watchrelay {
namespace {

// 19 is the length of "watchrelay args = (", so continuation lines start under the first field.
const std::string indent(19, ' ');
const std::string auto_added =
    R"(exclude_auto_added=[\\#[^#]*#$; \\\..+; \\_esy; \\_opam; \\_build; \\\.git; \\_tmp];)";

TEST(Report, ListsAreBracketedAndSemicolonSeparated) {
  EXPECT_EQ(list_pp({}), "[]");
  EXPECT_EQ(list_pp({"a"}), "[a]");
  EXPECT_EQ(list_pp({"a b", "", "c"}), "[a b; ; c]");
}

// Fields stay on a line while it keeps below the 78-column margin; the
// default patterns alone are wider than a line.
TEST(Report, ArgsReportWrapsAtTheMargin) {
  struct Case {
    const char* name;
    Args args;
    std::string expected;
  };
  Args long_events;
  // The opening takes 19 columns, "recursive=false;" 16, a space 1 and this event field 42, which
  // makes 78. The field therefore moves down, while the variant below, one letter shorter, stays.
  long_events.events = {"AttributeModified", "UpdatedUpdated"};  // would end in column 78
  Args fitting_events;
  fitting_events.events = {"AttributeModified", "UpdatedUpdate"};  // ends in column 77
  Args full;
  full.recursive = true;
  full.events = {"Created"};
  full.includes = {"inc"};
  full.excludes = {"b", "a"};
  // The list is not split at its separator, although it runs past the margin even on a line of its
  // own.
  full.paths = {"C:\\projects\\a rather long directory name\\that goes on and on\\src", "b"};
  const Case cases[] = {
      {"nothing given",
       {},
       "\nwatchrelay args = (recursive=false; event=[]; include=[]; exclude=[];\n" + indent +
           auto_added + "\n" + indent + "paths=[])\n"},
      {"a field that would reach the margin moves down", long_events,
       "\nwatchrelay args = (recursive=false;\n" + indent +
           "event=[AttributeModified; UpdatedUpdated]; include=[];\n" + indent + "exclude=[];\n" +
           indent + auto_added + "\n" + indent + "paths=[])\n"},
      {"a field that ends one column before stays", fitting_events,
       "\nwatchrelay args = (recursive=false; event=[AttributeModified; UpdatedUpdate];\n" +
           indent + "include=[]; exclude=[];\n" + indent + auto_added + "\n" + indent +
           "paths=[])\n"},
      {"a path longer than the room left", full,
       "\nwatchrelay args = (recursive=true; event=[Created]; include=[inc];\n" + indent +
           "exclude=[b; a];\n" + indent + auto_added + "\n" + indent +
           "paths=[C:\\projects\\a rather long directory name\\that goes on and on\\src; b])\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(args_report(c.args), c.expected);
  }
}

TEST(Report, LocationAndArguments) {
  // The path is printed as it is, with single backslashes; the flag for a search-path lookup
  // leaves no mark in the text.
  EXPECT_EQ(location_report({"inotifywait", true}), "inotifywait loc = inotifywait\n");
  EXPECT_EQ(location_report({R"(C:\O\tools\inotify-win\inotifywait.exe)", false}),
            "inotifywait loc = C:\\O\\tools\\inotify-win\\inotifywait.exe\n");
  Args args;
  args.paths = {"b", "a"};
  // The leading "inotifywait" is dropped from the list. The default patterns appear as one
  // argument joined by "|", and the paths keep the order in which they were given.
  EXPECT_EQ(argv_report(inotifywait_argv(args, {"inotifywait", true})),
            R"(inotifywait args = [--monitor; --format; %w\%f; --excludei; )"
            R"(\\#[^#]*#$|\\\..+|\\_esy|\\_opam|\\_build|\\\.git|\\_tmp; b; a])"
            "\n");
}

TEST(Report, UnixErrorQuotesInOCamlsManner) {
  struct Case {
    std::string name;
    int code;
    std::string call, argument, expected;
  };
  // Covers doubled backslashes, escaped quotes, and bytes outside ASCII written as decimal
  // escapes: C3 A9 becomes \195\169. The row with an empty name falls back to EUNKNOWNERR followed
  // by the number.
  const Case cases[] = {
      {"ENOENT", 2, "execvp", "inotifywait",
       R"(Unix.Unix_error(Unix.ENOENT, "execvp", "inotifywait"))"},
      {"EACCES", 13, "execv", R"(C:\a "b"\tools\inotify-win\inotifywait.exe)",
       R"(Unix.Unix_error(Unix.EACCES, "execv", "C:\\a \"b\"\\tools\\inotify-win\\inotifywait.exe"))"},
      {"ENOENT", 2, "execv", "/h\xC3\xA9\\tools",
       R"(Unix.Unix_error(Unix.ENOENT, "execv", "/h\195\169\\tools"))"},
      {"", 26, "execv", "x", R"(Unix.Unix_error(Unix.EUNKNOWNERR 26, "execv", "x"))"},
  };
  for (const auto& c : cases) EXPECT_EQ(unix_error(c.name, c.code, c.call, c.argument), c.expected);
}

}  // namespace
}  // namespace watchrelay
