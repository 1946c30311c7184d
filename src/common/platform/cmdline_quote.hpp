// The Windows command-line quoting rules (what CommandLineToArgvW and the C
// runtime undo), as pure functions compiled on every host.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/base/result.hpp"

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
// A process's whole command line split as the system's CommandLineToArgvW
// splits it, which differs from the C runtime in two places: the program
// name ends at the next double quote when it starts with one (at the first
// blank otherwise) and takes no escapes, and "" inside double quotes is a
// literal quote that also ends the quoting. An empty line has no words.
std::vector<std::string> split_process_command_line(std::string_view line);

// True for a file that Windows runs through cmd.exe: a name ending in ".bat"
// or ".cmd" in any case, also with dots or spaces after it (which the
// system drops when it opens the file).
bool is_batch_file_name(std::string_view path);

// The command line that makes `cmd_exe` run a batch file with arguments:
// `<cmd_exe> /d /v:off /s /c ""<batch>" <args>"`. cmd.exe reads it by its
// own rules, not the C runtime's: the batch file's path is always in double
// quotes (so "&", "^" or "(" in a directory name stay part of it), and an
// argument is put in double quotes when it is empty or holds a blank or one
// of ",;=&|<>^()", inside which cmd.exe takes it as it is. Nothing protects
// a double quote, "%" or a line break there, and a name ending in a dot or
// a space is not the file the system opens: such a path or argument is
// refused, the error naming it.
base::Result<std::string> batch_command_line(std::string_view cmd_exe, std::string_view batch,
                                             const std::vector<std::string>& args);

}  // namespace platform
