// The Windows command-line quoting rules (what CommandLineToArgvW and the C
// runtime undo), as pure functions compiled on every host.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One argument: unchanged when it is not empty and holds no space, tab, line
// feed, vertical tab or double quote; otherwise in double quotes, with
// backslashes doubled before a double quote and before the closing quote,
// and each double quote preceded by a backslash.
std::string quote_windows_arg(std::string_view arg);
// The arguments quoted and joined with single spaces.
std::string build_windows_command_line(const std::vector<std::string>& argv);
// The inverse, as the C runtime splits a command line into argv.
std::vector<std::string> split_windows_command_line(std::string_view line);

}  // namespace platform
