/*
 * Runs a command to its end and turns every outcome but success into a fatal exit with a readable
 * report. The outcome is examined in a fixed order: not started, ended by a signal, then exited
 * with a code. Each failing branch relies on fatal_exit not returning.
 */
#include "installer/api/log_spawn.hpp"

#include <fmt/format.h>

#include "common/base/pretty.hpp"
#include "common/base/strings.hpp"
#include "common/log/log.hpp"
#include "common/platform/env.hpp"
#include "common/platform/process.hpp"
#include "installer/api/fatal_exit.hpp"

namespace velq_install_api {

namespace {

using forward_progress::Exit_code;

// "<before> <command line> <after>", the spaces around the command line
// becoming line breaks when the line would pass the margin.
std::string around_command(std::string_view before, const std::string& command_line,
                           std::string_view after) {
  base::Pretty p;
  p.open(base::Pretty::Box::hov).text(before).brk().text(command_line).brk().text(after).close();
  return p.finish();
}

// With the convention on, 22 gives Exit_restart_needed, while 5 matches no value and becomes
// Exit_transient_failure, as 22 does with the convention off.
Exit_code halting_code(int code, bool follows_convention) {
  if (follows_convention)
    for (Exit_code c : forward_progress::exit_code::values())
      if (forward_progress::exit_code::to_int_exitcode(c) == code) return c;
  return Exit_code::Exit_transient_failure;
}

}  // namespace

void log_spawn_onerror_exit(std::string_view id, const std::vector<std::string>& command,
                            const Spawn_options& options) {
  const std::string command_line = base::join(command, " ");
  logs::info("Running command: {}", command_line);

  base::EnvMap env = platform::env::snapshot();
  // A variable that is set but empty counts as unset. Only the snapshot changes, not the
  // installer's own environment.
  if (const auto value = env.get("OCAMLRUNPARAM"); !value || value->empty())
    env.set("OCAMLRUNPARAM", "b");
  platform::process::Options run_options;
  run_options.env = std::move(env);
  const auto run = platform::process::run(command, run_options);

  if (const auto* no = std::get_if<platform::process::Could_not_start>(&run.outcome))
    fatal_exit(
        id, around_command("The command", command_line, "could not be run due to: " + no->reason));
  if (const auto* sig = std::get_if<platform::process::Signalled>(&run.outcome))
    fatal_exit(id, around_command("The command", command_line,
                                  fmt::format("terminated from a signal {}", sig->signal)));

  // The other two outcomes have ended the process by now, so std::get finds Exited.
  const int code = std::get<platform::process::Exited>(run.outcome).code;
  // A caller's test replaces the default entirely: if it accepts only 3, then 0 is a failure.
  const bool success =
      options.is_success_exit_code ? options.is_success_exit_code(code) : code == 0;
  if (success) {
    // The arguments are shown only at debug level. The check for an empty command keeps front()
    // from being called on an empty vector.
    const std::string shown =
        logs::level() == logs::Level::debug || command.empty() ? command_line : command.front();
    logs::info("{} ran successfully with exit code {}", shown, code);
    return;
  }

  const Exit_code halt = halting_code(code, options.follows_exit_code_convention);
  const std::string_view sentence = forward_progress::exit_code::to_short_sentence(halt);
  const std::string prefix = options.follows_exit_code_convention ? "conformant " : "";
  base::Pretty p;
  p.text(sentence).newline().newline();
  p.open(base::Pretty::Box::hov)
      .text(fmt::format("Root cause: The {}command had exit code {}:", prefix, code))
      .brk()
      .text(command_line)
      .close();
  p.newline().newline().text(fmt::format(">>> {} <<<", sentence));
  // Passes the chosen code on, whereas the calls above name none and end with 20.
  fatal_exit(id, p.finish(), halt);
}

}  // namespace velq_install_api
