/*
 * Builds the argument vector for inotifywait from a watcher's command line, without starting any
 * process. parse_command_line fills an Args and locate_inotifywait picks the program;
 * inotifywait_argv combines the two, calling translated_events and exclusion_pattern for the
 * values it has to compose. Apart from what callers pass in, the functions read only constant
 * tables, so the one order that matters is parsing before building.
 */
#include "tools/watchrelay/watchrelay.hpp"

#include <utility>

#include "common/base/strings.hpp"

namespace watchrelay {
namespace {

void push_front(std::vector<std::string>& list, const std::string& value) {
  list.insert(list.begin(), value);
}

struct Event_translation {
  std::string_view from;
  std::string_view to;
};

// Several names share a target, so the mapping cannot be reversed: Updated, OwnerModified and
// AttributeModified all become modify.
constexpr Event_translation event_table[] = {
    {"Created", "create"}, {"Updated", "modify"},       {"Removed", "delete"},
    {"Renamed", "move"},   {"OwnerModified", "modify"}, {"AttributeModified", "modify"},
    {"MovedFrom", "move"}, {"MovedTo", "move"},
};

}  // namespace

const std::string_view usage_msg =
    "watchrelay.exe [-r|--recursive] [--event TYPE] [-i|--include REGEX] [-e|--exclude REGEX] "
    "path\n"
    "\n"
    "Requirements: Either OmbrixOCamlHome environment value must be defined or `inotifywait` "
    "must be in the PATH.\n";

// The leading escaped backslash ties each pattern to the start of a name within a path: the _build
// one matches C:\p\_build\x but not C:\p\my_build.
const std::vector<std::string> exclude_auto_added = {
    R"(\\#[^#]*#$)", R"(\\\..+)",  R"(\\_esy)", R"(\\_opam)",
    R"(\\_build)",   R"(\\\.git)", R"(\\_tmp)",
};

// Values go in front of whatever args already holds and nothing is cleared, so each parse needs a
// fresh Args.
arg::Parse_result parse_command_line(const std::vector<std::string>& argv, Args& args) {
  const arg::Unit recurse{[&] { args.recursive = true; }};
  const arg::String event_fun{[&](const std::string& s) { push_front(args.events, s); }};
  const arg::String include_fun{[&](const std::string& s) { push_front(args.includes, s); }};
  const arg::String exclude_fun{[&](const std::string& s) { push_front(args.excludes, s); }};
  const std::vector<arg::Spec> speclist = {
      {"-r", recurse, "Recurse subdirectories."},
      {"--recursive", recurse, "Recurse subdirectories."},
      {"--event", event_fun, "Filter the event by the specified type."},
      {"-i", include_fun, "Include paths_ref matching REGEX."},
      {"--include", include_fun, "Include paths_ref matching REGEX."},
      {"-e", exclude_fun, "Exclude paths_ref matching REGEX."},
      {"--exclude", exclude_fun, "Exclude paths_ref matching REGEX."},
  };
  return arg::parse(
      argv, speclist, [&](const std::string& s) { push_front(args.paths, s); }, usage_msg);
}

// The view returned points at a string literal of the table, so it outlives the event passed in.
std::optional<std::string_view> translate_event(std::string_view event) {
  for (const auto& t : event_table)
    if (t.from == event) return t.to;
  return std::nullopt;
}

std::string translated_events(const std::vector<std::string>& events) {
  std::vector<std::string> translated;
  for (const auto& e : events)
    if (auto to = translate_event(e)) translated.emplace_back(*to);
  return base::join(translated, ",");
}

// '|' binds loosest in a regular expression, so a given pattern such as c|d needs no parentheses.
std::string exclusion_pattern(const std::vector<std::string>& excludes) {
  std::vector<std::string> all = excludes;
  all.insert(all.end(), exclude_auto_added.begin(), exclude_auto_added.end());
  return base::join(all, "|");
}

std::string inotifywait_under(std::string_view home) {
  std::string location(home);
  for (std::string_view part : {"tools", "inotify-win", "inotifywait.exe"}) {
    if (!location.empty() && location.back() != '\\' && location.back() != '/' &&
        location.back() != ':')
      location += '\\';
    location += part;
  }
  return location;
}

Location locate_inotifywait(const std::optional<std::string>& home) {
  if (!home || home->empty()) return {"inotifywait", true};
  return {inotifywait_under(*home), false};
}

std::vector<std::string> inotifywait_argv(const Args& args, const Location& location) {
  std::vector<std::string> argv = {location.program, "--monitor", "--format", R"(%w\%f)"};
  if (args.recursive) argv.emplace_back("--recursive");
  // When no name translates the string is empty, and the option is left out together with its
  // value.
  if (std::string events = translated_events(args.events); !events.empty()) {
    argv.emplace_back("--event");
    argv.push_back(std::move(events));
  }
  argv.emplace_back("--excludei");
  argv.push_back(exclusion_pattern(args.excludes));
  argv.insert(argv.end(), args.paths.begin(), args.paths.end());
  return argv;
}

}  // namespace watchrelay
