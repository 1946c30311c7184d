// The common start-up of the programs and the one way a process ends.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/path.hpp"

namespace startup {

// Argument wildcard expansion, as a pure function: an argument holding '*'
// or '?' in its last segment is replaced by the sorted names of `list_dir`
// (directory part, or "." when none) that match, with the directory part
// kept; without a match, or when listing fails, it is passed unchanged.
// Hidden names (leading '.') match only a pattern that starts with '.'.
using Dir_lister = std::function<std::vector<std::string>(const std::string& dir, bool& ok)>;
std::vector<std::string> expand_wildcards(const std::vector<std::string>& args,
                                          const Dir_lister& list_dir,
                                          base::PathStyle style = base::host_style);

struct Options {
  bool expand_wildcards = true;
  bool utf8_console = true;
};

// Reads the arguments (UTF-8), sets the logger's program name from the base
// name of the first one, expands wildcards on Windows only, switches the
// console code page. Returns the arguments, the first one included.
std::vector<std::string> start(int argc, char** argv, const Options& options = {});

// The program's path as it was started (the first argument start()
// returned), for the search that starts beside the program; empty before
// start() ran. A program hands its arguments on from main.
const std::string& invoked_path();

// Runs `body`; an exception escaping it prints "Fatal error: exception %s"
// on standard error and ends the process with exit code 2.
[[noreturn]] void run_main(const std::function<int()>& body);

// How a program reports that what it wrote on standard output was lost (a
// full disk, a closed stream): `exit` prints "<lead>FATAL: Failed to write
// to standard output: <reason>" on standard error and ends with `exit_code`
// where it would have ended with success. Each program that prints a result
// names the error code of its kind; until it does, it is that of an escaped
// exception.
void on_output_failure(int exit_code, std::string lead = {});

// Flushes the standard streams and ends the process with std::exit, so that
// the at-exit registry removes what must go. A program's result that could
// not be written is no success: see on_output_failure.
[[noreturn]] void exit(int code);

}  // namespace startup
