// Handing the process over to another program, as the C runtime's execv and
// execvp do: the caller's own work is over once the program starts.
#pragma once

#include <expected>
#include <string>
#include <vector>

namespace platform::exec {

enum class Lookup {
  as_given,     // argv[0] is the program's path (relative to the current directory when
                // it has no directory part): execv
  search_path,  // argv[0] is a name looked up on PATH only: execvp
};

struct Exec_error {
  int code;               // the C runtime's error number (errno)
  std::string code_name;  // its symbolic name ("ENOENT"); empty for an uncommon one
  std::string message;    // the program and the system's text
};

// Runs argv[0] with argv. On POSIX the process image is replaced and the
// call returns only when that failed. Windows cannot replace a process (its
// C runtime's exec starts a new one and ends the caller, so the caller's
// parent stops waiting while the program still runs), so there the program
// runs as a child with the standard streams and the environment inherited,
// this process waits for it without ending on Ctrl+C (which reaches the
// child), and the call returns the child's exit code for the caller to end
// with.
std::expected<int, Exec_error> exec(const std::vector<std::string>& argv, Lookup lookup);

}  // namespace platform::exec
