// watchrelay's translation of a file-watcher command line into one of
// inotify-win's inotifywait in monitoring mode.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/watchrelay/arg_parse.hpp"

namespace watchrelay {

// The command line as parsed. Every list holds its values most recent
// first, the order in which they are used everywhere.
struct Args {
  bool recursive = false;
  std::vector<std::string> events;
  std::vector<std::string> includes;
  std::vector<std::string> excludes;
  std::vector<std::string> paths;
};

extern const std::string_view usage_msg;

// The patterns every watch excludes (editor back-ups, names that begin with
// a dot, build and switch directories), as inotifywait regular expressions.
extern const std::vector<std::string> exclude_auto_added;

// Parses argv (argv[0] is the program name as invoked) into `args`.
arg::Parse_result parse_command_line(const std::vector<std::string>& argv, Args& args);

// The inotifywait event of a watcher event name (exact, letter case
// included), or none.
std::optional<std::string_view> translate_event(std::string_view event);

// The translated events in list order, joined with ','; untranslated names
// are dropped, duplicates kept.
std::string translated_events(const std::vector<std::string>& events);

// The given exclusions, then the default ones, joined with '|'.
std::string exclusion_pattern(const std::vector<std::string>& excludes);

// Where inotifywait is started from: a path under the installation home,
// or the bare name searched on PATH.
struct Location {
  std::string program;
  bool search_path;
};

// home\tools\inotify-win\inotifywait.exe, a backslash put between two parts
// unless the left one is empty or ends in '\', '/' or ':'.
std::string inotifywait_under(std::string_view home);

// From the value of OmbrixOCamlHome. An empty value counts as unset: it
// would start tools\inotify-win\inotifywait.exe from whatever directory is
// current, so that a program planted in a project directory would run.
Location locate_inotifywait(const std::optional<std::string>& home);

// The location, "--monitor", "--format", "%w\%f", then "--recursive", the
// events, the exclusions and the paths.
std::vector<std::string> inotifywait_argv(const Args& args, const Location& location);

}  // namespace watchrelay
