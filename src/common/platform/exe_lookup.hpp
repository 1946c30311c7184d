// Finding executables in a directory and on PATH (".exe" on Windows).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// "name" on POSIX, "name.exe" on Windows unless it already ends in ".exe".
std::string exe_name(std::string_view name);

// dir/exe_name(name) when it is an existing regular file that the user may
// execute.
std::optional<std::string> find_executable_in_dir(std::string_view dir, std::string_view name);

// The first PATH entry (the given value, or the process's PATH when absent)
// that holds the executable; empty entries are skipped. A name holding a
// separator is not looked up: it is returned when it names an executable.
std::optional<std::string> find_executable(std::string_view name,
                                           std::optional<std::string_view> path_value = {});

namespace detail {
// Each host's: whether a name holds a directory part (then it is not looked
// up on PATH), and the executable such a name stands for.
bool has_directory_part(std::string_view name);
std::optional<std::string> find_with_directory(std::string_view name);
}  // namespace detail

}  // namespace platform
