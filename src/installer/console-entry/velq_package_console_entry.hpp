// The setup and uninstall entries: find the installer archive the program
// lies in, run the archive's package program with the archive's own bytecode
// interpreter, turn its outcome into the exit code, and keep a console
// window that the program popped up open until the user confirms.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "common/base/env_map.hpp"
#include "installer/api/abi_v2.hpp"
#include "installer/register/register_types.hpp"
#include "installer/runner/staged_ocamlrun_env.hpp"

namespace velq_package_console_entry {

using velq_install_api::Abi_v2;
using velq_install_register::register_types::phase;

struct Options {
  // Leading "--ci" arguments: no confirmation question.
  bool ci = false;
};

// The leading "--ci" arguments taken off the program's arguments (program
// name excluded); "-v" "--color=always" when nothing remains.
struct Parsed_args {
  Options options;
  std::vector<std::string> package_args;
};
Parsed_args parse_args(std::vector<std::string> args);

// Runs the whole program for the program's arguments `args` (its path
// first), a direction and a target ABI; returns when the package program
// succeeded, otherwise ends the process.
void entry(const std::vector<std::string>& args, phase direction, Abi_v2 target_abi);

using velq_install_runner::staged_ocamlrun_env::get_and_remove_path;
using velq_install_runner::staged_ocamlrun_env::is_not_defined;

// The Windows ABIs, whose programs run in a console window of their own
// when started from the desktop.
bool abi_will_popup_terminal(Abi_v2 target_abi);

// Unless `ci` is set, the ABI is not a Windows one or standard input is no
// terminal: asks on standard error until the user answers "y" (and shows
// the "--ci" hint first after a successful setup). End of input or a read
// error ends the waiting.
void wait_for_user_confirmation_if_popup_terminal(bool success, const Options& options,
                                                  phase direction, Abi_v2 target_abi);

// The question and answer loop itself, on the given streams. A line's
// carriage return (a Windows console's line end) is no part of the answer.
void confirm(bool success, phase direction, std::istream& in, std::ostream& err);

// Starts the interpreter on `command` (the package program and its
// arguments) with the staged environment and waits. Exit status 0 returns
// (after the confirmation); any other status ends the process with 2, a
// signal n with 128 + n, a program that cannot be started with 3. The
// interpreter and the package program must both be files before anything
// starts: the interpreter would report a missing program as its own
// failure.
void spawn_ocamlrun(const std::string& interpreter, phase direction, Abi_v2 target_abi,
                    const std::string& lib_ocaml, const Options& options,
                    const std::vector<std::string>& command);

}  // namespace velq_package_console_entry
