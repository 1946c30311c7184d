/*
 * Runs the archive's package program with the interpreter staged in the same archive and maps the
 * result to this process's exit. entry splits off the leading --ci arguments, derives the paths
 * and calls spawn_ocamlrun, which checks the files, starts the child and judges its outcome. Each
 * ending of spawn_ocamlrun, good or bad, first passes through the confirmation question, so that a
 * popped-up window does not close before its messages are read.
 */
#include "installer/console-entry/velq_package_console_entry.hpp"

#include <algorithm>
#include <iostream>
#include <variant>

#include "common/base/exit_codes.hpp"
#include "common/base/strings.hpp"
#include "common/log/log.hpp"
#include "common/platform/env.hpp"
#include "common/platform/files.hpp"
#include "common/platform/process.hpp"
#include "common/platform/terminal.hpp"
#include "common/startup/startup.hpp"
#include "installer/api/forward_progress.hpp"
#include "installer/runner/cmdliner_runner.hpp"
#include "installer/runner/error_handling.hpp"

namespace velq_package_console_entry {

namespace {

namespace abi_v2 = velq_install_api::abi_v2;
namespace fp = velq_install_api::forward_progress;
namespace path = base::path;
namespace process = platform::process;

// Joined with plain spaces and without quoting, so the text is for log messages only; the process
// is started from the vector itself.
std::string words(const std::vector<std::string>& command) { return base::join(command, " "); }

// The question must come before the exit, since the window may vanish with the process. Passing
// false keeps the --ci hint out after a failure.
[[noreturn]] void fail(int exit_code, const Options& options, phase direction, Abi_v2 target_abi) {
  wait_for_user_confirmation_if_popup_terminal(false, options, direction, target_abi);
  startup::exit(exit_code);
}

base::Result<void> must_be_a_file(const std::string& path) {
  if (!VELQ_TRY(platform::files::is_regular(path))) return base::failf("{} is missing", path);
  return {};
}

// The flush makes the question visible before confirm blocks on input, whatever buffering the
// given stream has.
void write_line(std::ostream& err, std::string_view line) {
  err << line << '\n';
  err.flush();
}

}  // namespace

// Stops at the first argument that is not --ci, so a later one belongs to the package program:
// "--ci x --ci" sets ci and passes on "x --ci".
Parsed_args parse_args(std::vector<std::string> args) {
  Parsed_args parsed;
  auto first = args.begin();
  while (first != args.end() && *first == "--ci") {
    parsed.options.ci = true;
    ++first;
  }
  parsed.package_args.assign(first, args.end());
  if (parsed.package_args.empty()) parsed.package_args = {"-v", "--color=always"};
  return parsed;
}

bool abi_will_popup_terminal(Abi_v2 target_abi) { return abi_v2::is_windows(target_abi); }

void confirm(bool success, phase direction, std::istream& in, std::ostream& err) {
  if (direction == phase::Install_phase && success) {
    write_line(err, "");
    write_line(err,
               "[INFO] Use --ci at beginning of command line arguments to skip the confirmation "
               "question in future installations.");
  }
  const char* what = direction == phase::Install_phase ? "installer" : "uninstaller";
  std::string answer;
  for (;;) {
    write_line(err, "");
    write_line(err, std::string("Press \"y\" and ENTER to exit the ") + what + ".");
    // End of input and read errors alike end the waiting: the loop must
    // never spin on a stream that gives nothing more.
    if (!std::getline(in, answer)) return;
    // At most one carriage return is removed, and the comparison is then exact: "y\r" ends the
    // loop, while "Y", " y" or an empty line brings the question again.
    if (answer.ends_with('\r')) answer.pop_back();
    if (answer == "y") {
      write_line(err, "Exiting ...");
      return;
    }
  }
}

void wait_for_user_confirmation_if_popup_terminal(bool success, const Options& options,
                                                  phase direction, Abi_v2 target_abi) {
  // With redirected input there is nobody to answer, so the terminal test lets such a run continue
  // without --ci.
  if (options.ci || !abi_will_popup_terminal(target_abi) ||
      !platform::terminal::is_terminal(platform::terminal::Stream::in))
    return;
  confirm(success, direction, std::cin, std::cerr);
}

void spawn_ocamlrun(const std::string& interpreter, phase direction, Abi_v2 target_abi,
                    const std::string& lib_ocaml, const Options& options,
                    const std::vector<std::string>& command) {
  std::vector<std::string> full_command{interpreter};
  full_command.insert(full_command.end(), command.begin(), command.end());
  logs::info("Running bytecode with: {}", words(full_command));

  std::vector<std::string> needed{interpreter};
  // An empty command has no front element, so only the interpreter is checked then.
  if (!command.empty()) needed.push_back(command.front());
  // The interpreter is checked first, and fail does not return, so just the first missing file is
  // reported.
  for (const std::string& file : needed)
    if (auto present = must_be_a_file(file); !present) {
      logs::err("The command {} could not be run due to: {}", words(full_command),
                present.error().message);
      fail(exit_codes::package_not_started, options, direction, target_abi);
    }

  process::Options spawn;
  // The child's environment is derived from a snapshot of the current one, with the target ABI and
  // the staged library directory as further input.
  spawn.env = velq_install_runner::staged_ocamlrun_env::staged_ocamlrun_environment(
      platform::env::snapshot(), target_abi, lib_ocaml);
  const process::Run run = process::run(full_command, spawn);

  if (const auto* exited = std::get_if<process::Exited>(&run.outcome)) {
    if (exited->code == 0) {
      // The full command line is shown at debug level only; otherwise the message names just the
      // interpreter.
      logs::info("The command {} ran successfully",
                 logs::level() == logs::Level::debug ? words(full_command) : interpreter);
      wait_for_user_confirmation_if_popup_terminal(true, options, direction, target_abi);
      return;
    }
    // Statuses that is_int_exitcode recognises get no extra message here. Recognised or not, a
    // nonzero status leads to the same package_failed exit.
    if (!fp::exit_code::is_int_exitcode(exited->code))
      logs::err("The command {} exited with status {}", words(full_command), exited->code);
    fail(exit_codes::package_failed, options, direction, target_abi);
  }
  if (const auto* signalled = std::get_if<process::Signalled>(&run.outcome)) {
    logs::err("The command {} terminated from a signal {}", words(full_command), signalled->signal);
    // The signal number is kept in the exit code: with the base of 128, signal 15 gives 143.
    fail(exit_codes::signal_base + signalled->signal, options, direction, target_abi);
  }
  // The two earlier branches have returned or exited, so the outcome must be Could_not_start;
  // std::get would throw for any other alternative.
  logs::err("The command {} could not be run due to: {}", words(full_command),
            std::get<process::Could_not_start>(run.outcome).reason);
  fail(exit_codes::package_not_started, options, direction, target_abi);
}

void entry(const std::vector<std::string>& args, phase direction, Abi_v2 target_abi) {
  namespace cmdliner_runner = velq_install_runner::cmdliner_runner;
  // Logging is set up before the archive lookup and the spawn, both of which come before any
  // package program could report something itself.
  cmdliner_runner::setup_log(std::nullopt, std::nullopt);

  // The first element is the program's own path and is skipped. The empty case is handled apart
  // because begin() + 1 is not valid on an empty vector.
  const Parsed_args parsed =
      parse_args(args.empty() ? std::vector<std::string>{}
                              : std::vector<std::string>(args.begin() + 1, args.end()));

  const std::string archive =
      velq_install_runner::error_handling::continue_or_exit(cmdliner_runner::enduser_archive_dir());
  // The interpreter is <archive>/sg/staging-ocamlrun/<abi>/bin/ocamlrun.exe, and its library
  // directory is lib/ocaml under the same <abi> directory.
  std::string abi_dir = path::join(archive, "sg");
  abi_dir = path::join(abi_dir, "staging-ocamlrun");
  abi_dir = path::join(abi_dir, abi_v2::to_canonical_string(target_abi));
  const std::string interpreter = path::join(path::join(abi_dir, "bin"), "ocamlrun.exe");
  const std::string lib_ocaml = path::join(path::join(abi_dir, "lib"), "ocaml");
  const std::string package = path::join(path::join(archive, "bin"), "velq-package.bc");

  std::vector<std::string> command{package};
  command.insert(command.end(), parsed.package_args.begin(), parsed.package_args.end());
  spawn_ocamlrun(interpreter, direction, target_abi, lib_ocaml, parsed.options, command);
}

}  // namespace velq_package_console_entry
