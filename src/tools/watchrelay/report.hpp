// What watchrelay reports on standard error before it hands over to
// inotifywait, and how it words a failed hand-over.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/watchrelay/watchrelay.hpp"

namespace watchrelay {

// "[" + the elements joined by "; " + "]".
std::string list_pp(const std::vector<std::string>& list);

// A line break, then "watchrelay args = (" and the six fields separated by a
// space, or by a line break and an indentation under the first field where
// the next field would not fit in 78 columns, then ")" and a line break.
std::string args_report(const Args& args);

// "inotifywait loc = <location>" and a line break.
std::string location_report(const Location& location);

// "inotifywait args = " and the argument vector without its first element,
// as a list, and a line break.
std::string argv_report(const std::vector<std::string>& argv);

// Unix.Unix_error(Unix.<error>, "<call>", "<argument>") with the two texts
// quoted in OCaml's manner; an uncommon error reads "EUNKNOWNERR <code>".
std::string unix_error(std::string_view code_name, int code, std::string_view call,
                       std::string_view argument);

}  // namespace watchrelay
