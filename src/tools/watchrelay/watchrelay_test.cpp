/*
 * Checks the translation from the parsed command line to the finished inotifywait arguments,
 * without running inotifywait. The main table sends each command line through parse_command_line
 * and then inotifywait_argv, comparing the intermediate Args lists as well as the result, so a
 * failure shows which stage went wrong. Further tables cover event names, the choice of program
 * and rejected command lines. Each case uses its own Args, since parsing adds to the lists it is
 * given.
 */
#include "tools/watchrelay/watchrelay.hpp"

#include <gtest/gtest.h>

namespace watchrelay {
namespace {

using Strings = std::vector<std::string>;

// Spelled out instead of joined from exclude_auto_added, so that a change to that list or to its
// order makes the tests fail.
const std::string defaults = R"(\\#[^#]*#$|\\\..+|\\_esy|\\_opam|\\_build|\\\.git|\\_tmp)";

TEST(Watchrelay, DefaultExclusionsAreSevenPatterns) { EXPECT_EQ(exclusion_pattern({}), defaults); }

// The command line as parsed, and the inotifywait arguments after the
// location.
TEST(Watchrelay, TranslatesCommandLines) {
  // args leaves out the program name, and inotifywait leaves out the location; the loop below adds
  // both.
  struct Case {
    const char* name;
    Strings args;
    Strings events, includes, excludes, paths;
    Strings inotifywait;
  };
  const Strings head = {"--monitor", "--format", R"(%w\%f)"};
  // Puts the fixed options before the arguments that differ, so each case lists only what its
  // command line changes.
  auto with_head = [&](Strings rest) {
    Strings all = head;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
  };
  // An option takes the next argument as its value even when that begins with a dash. In the last
  // case "--event -r" stores "-r" as an event, which translates to nothing, so neither --event nor
  // --recursive is expected.
  const Case cases[] = {
      {"nothing", {}, {}, {}, {}, {}, with_head({"--excludei", defaults})},
      {"events most recent first",
       {"--event", "Created", "--event", "Removed"},
       {"Removed", "Created"},
       {},
       {},
       {},
       with_head({"--event", "delete,create", "--excludei", defaults})},
      {"duplicates stay",
       {"--event=Updated", "--event", "OwnerModified", "--event=AttributeModified"},
       {"AttributeModified", "OwnerModified", "Updated"},
       {},
       {},
       {},
       with_head({"--event", "modify,modify,modify", "--excludei", defaults})},
      {"untranslated names dropped",
       {"--event", "Renamed", "--event", "created", "--event", "MovedFrom", "--event", "Bogus",
        "--event", "MovedTo"},
       {"MovedTo", "Bogus", "MovedFrom", "created", "Renamed"},
       {},
       {},
       {},
       with_head({"--event", "move,move,move", "--excludei", defaults})},
      {"no --event when nothing translates",
       {"--event", "created", "--event", ""},
       {"", "created"},
       {},
       {},
       {},
       with_head({"--excludei", defaults})},
      {"exclusions most recent first, before the defaults",
       {"-e", "a", "--exclude", "b", "--exclude=c|d"},
       {},
       {},
       {"c|d", "b", "a"},
       {},
       with_head({"--excludei", "c|d|b|a|" + defaults})},
      {"includes are reported only",
       {"-i", "x", "--include=y"},
       {},
       {"y", "x"},
       {},
       {},
       with_head({"--excludei", defaults})},
      {"paths most recent first, options among them",
       {"a", "-r", "b", "--event", "Created", "c"},
       {"Created"},
       {},
       {},
       {"c", "b", "a"},
       with_head({"--recursive", "--event", "create", "--excludei", defaults, "c", "b", "a"})},
      {"recursive twice gives it once",
       {"-r", "--recursive", "-r", "d"},
       {},
       {},
       {},
       {"d"},
       with_head({"--recursive", "--excludei", defaults, "d"})},
      {"values pass unchanged",
       {"--event", "-r", "-e", "^.*\\.(ml|mli)$", "dir with space", "\"q\"", "é"},
       {"-r"},
       {},
       {"^.*\\.(ml|mli)$"},
       {"é", "\"q\"", "dir with space"},
       with_head({"--excludei", "^.*\\.(ml|mli)$|" + defaults, "é", "\"q\"", "dir with space"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Args args;
    Strings argv{"watchrelay"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // The lists mean little after a failed parse, so the test stops here instead of reporting
    // every comparison that follows.
    ASSERT_EQ(parse_command_line(argv, args).status, arg::Status::parsed);
    EXPECT_EQ(args.events, c.events);
    EXPECT_EQ(args.includes, c.includes);
    EXPECT_EQ(args.excludes, c.excludes);
    EXPECT_EQ(args.paths, c.paths);
    Strings expected{"inotifywait"};
    expected.insert(expected.end(), c.inotifywait.begin(), c.inotifywait.end());
    // The location is given directly, which keeps these cases independent of locate_inotifywait.
    EXPECT_EQ(inotifywait_argv(args, {"inotifywait", true}), expected);
  }
}

// The pairs are repeated here on purpose: reading them from the table under test would prove
// nothing.
TEST(Watchrelay, EventTable) {
  const std::pair<const char*, const char*> cases[] = {
      {"Created", "create"}, {"Updated", "modify"},       {"Removed", "delete"},
      {"Renamed", "move"},   {"OwnerModified", "modify"}, {"AttributeModified", "modify"},
      {"MovedFrom", "move"}, {"MovedTo", "move"},
  };
  for (const auto& [from, to] : cases) EXPECT_EQ(translate_event(from), to) << from;
  // Near misses: other letter case, a trailing space, a name from the target side, and the empty
  // string. None may match, as the lookup compares whole strings exactly.
  for (const char* other : {"created", "CREATED", "Created ", "create", ""})
    EXPECT_EQ(translate_event(other), std::nullopt) << other;
}

// A separator already at the end of the home is kept as it is, so "C:/Ombrix/" gives a path with
// mixed slashes, and "C:" stays relative to the drive's current directory.
TEST(Watchrelay, Location) {
  struct Case {
    std::optional<std::string> home;
    std::string program;
    bool search_path;
  };
  const Case cases[] = {
      {std::nullopt, "inotifywait", true},
      // Empty counts as unset: never a path relative to the current directory.
      {"", "inotifywait", true},
      {R"(C:\Ombrix)", R"(C:\Ombrix\tools\inotify-win\inotifywait.exe)", false},
      {R"(C:\Ombrix\)", R"(C:\Ombrix\tools\inotify-win\inotifywait.exe)", false},
      {"C:/Ombrix/", R"(C:/Ombrix/tools\inotify-win\inotifywait.exe)", false},
      {"C:", R"(C:tools\inotify-win\inotifywait.exe)", false},
      {R"(\\server\share dir)", R"(\\server\share dir\tools\inotify-win\inotifywait.exe)", false},
      {"rel", R"(rel\tools\inotify-win\inotifywait.exe)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.home.value_or("(unset)"));
    const Location location = locate_inotifywait(c.home);
    EXPECT_EQ(location.program, c.program);
    EXPECT_EQ(location.search_path, c.search_path);
    // The program has to be the first argument, whichever way it was found.
    EXPECT_EQ(inotifywait_argv({}, location).front(), c.program);
  }
  // Called directly, an empty home does give a relative path; locate_inotifywait has to catch that
  // value before it gets here.
  EXPECT_EQ(inotifywait_under(""), R"(tools\inotify-win\inotifywait.exe)");
}

// The message begins with argv[0], here "w", and the error line, and the usage text follows at
// once.
TEST(Watchrelay, BadCommandLines) {
  const std::pair<Strings, std::string> cases[] = {
      {{"w", "-x"}, "w: unknown option '-x'.\n"},
      {{"w", "a", "-e"}, "w: option '-e' needs an argument.\n"},
      {{"w", "--event"}, "w: option '--event' needs an argument.\n"},
      {{"w", "--recursive=yes"},
       "w: wrong argument 'yes'; option '--recursive=yes' expects no argument.\n"},
  };
  for (const auto& [argv, line] : cases) {
    Args args;
    const auto result = parse_command_line(argv, args);
    EXPECT_EQ(result.status, arg::Status::bad) << line;
    // Only the start of the usage text is compared, so its later wording can change without
    // touching these cases.
    EXPECT_TRUE(result.message.starts_with(line + "watchrelay.exe [-r|")) << result.message;
  }
}

}  // namespace
}  // namespace watchrelay
