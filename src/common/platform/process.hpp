// Child processes: spawn an argv (never through a shell), wait, and read how
// it ended.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/base/env_map.hpp"
#include "common/base/result.hpp"

namespace platform::process {

struct Exited {
  int code;
};
struct Signalled {
  int signal;
};
struct Could_not_start {
  std::string reason;  // names the program and the system's reason
};
using Outcome = std::variant<Exited, Signalled, Could_not_start>;

// n for Exited(n), 128 + s for Signalled(s); nullopt for Could_not_start.
std::optional<int> exit_code_of(const Outcome& outcome);

struct Options {
  // The child's environment; the parent's current one when absent.
  std::optional<base::EnvMap> env;
  // Standard output (error) collected into Run.output (Run.error_output)
  // instead of inherited.
  bool capture_stdout = false;
  bool capture_stderr = false;
  // Standard input fed from this text (then closed) instead of inherited.
  std::optional<std::string> stdin_text;
  // The child's working directory; the parent's when absent.
  std::optional<std::string> cwd;
  // The parent neither dies nor stops from the terminal's interrupt
  // (SIGINT/SIGQUIT, Ctrl+C) while the child runs, as a shell does for its
  // foreground job; the child reacts as the parent did before (by default,
  // or not at all when the parent was started with them ignored).
  bool ignore_interrupts = false;
};

struct Run {
  Outcome outcome;
  std::string output;        // captured standard output, when asked
  std::string error_output;  // captured standard error, when asked
};

// Spawns argv[0] (looked up on PATH when it holds no separator) with argv,
// the standard streams inherited, and waits for it. On Windows a batch file
// runs through the system's cmd.exe with the command line of
// batch_command_line (cmdline_quote.hpp); what that refuses could not start.
Run run(const std::vector<std::string>& argv, const Options& options = {});

int current_pid();

// Replaces the process image with argv[0] looked up on PATH; returns only on
// failure, with the reason.
base::Error exec_replace(const std::vector<std::string>& argv);

}  // namespace platform::process
