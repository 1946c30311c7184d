/*
 * Turns the launcher's argument vector into the command line of the child process. The vector is
 * first dispatched to a shape: an empty one fails, a with-velq one runs its arguments behind the
 * wrapper prefix, and pass-through shapes go straight to the real tool. The default path resolves
 * the shim to its real tool, prepares that tool's variables and may initialise the system before
 * the pieces are joined. A failing step ends the sequence and its error is returned.
 */
#include "launcher/cmdline.hpp"

#include "common/base/path.hpp"
#include "common/log/log.hpp"
#include "common/platform/cmdline_quote.hpp"
#include "common/platform/env.hpp"
#include "common/platform/exe_lookup.hpp"
#include "runtime/lib/velq_context.hpp"
#include "runtime/lib/velq_environment.hpp"

namespace cmdline {
namespace {

namespace path = base::path;

// The program a name stands for: a name with a directory separator is that
// path, unchecked; any other name is searched on PATH.
base::Result<std::string> absolute_command_path(std::string_view invoked) {
  logs::debug("Desired command is named: {}", invoked);
  std::optional<std::string> found;
  if (has_dir_separator(invoked))
    found = program_path_of(invoked);
  else
    found = platform::find_executable(invoked);
  if (!found) return base::failf("{}: no such command in PATH", invoked);
  logs::debug("Absolute command path is: {}", *found);
  return std::move(*found);
}

// Gives a path only if an executable is really found at the expected location; none makes the
// caller fall back to the sibling of the shim.
std::optional<std::string> get_authoritative_opam_exe() {
  const auto& location = find_authoritative_opam_exe();
  if (!location) return std::nullopt;
  std::string exe = program_path_of(*location);
  logs::debug("Authoritative command, if any, expected at: {}", exe);
  if (!platform::find_executable_in_dir(path::parent(exe), path::basename(exe)))
    return std::nullopt;
  logs::debug("Using authoritative command: {}", exe);
  return exe;
}

std::string get_real_exe(std::string_view abs_cmd_path) {
  std::string real = sibling_real_exe(abs_cmd_path);
  logs::debug("Using sibling real command: {}", real);
  return real;
}

// Looks only in the command's own directory and not on PATH, so an unrelated ocamlrun is not
// picked up.
base::Result<std::string> find_ocamlrun(std::string_view abs_cmd_path) {
  std::string dir = path::rem_empty_seg(path::parent(abs_cmd_path));
  auto found = platform::find_executable_in_dir(dir, "ocamlrun");
  if (!found) return base::fail("ocamlrun: no such command in " + platform::quote_windows_arg(dir));
  return std::move(*found);
}

// Extends its own copy of `head` and skips nothing, so an empty tail simply adds no argument. The
// tails are pointers to avoid copying them into the initializer list.
std::vector<std::string> concat(std::vector<std::string> head,
                                std::initializer_list<const std::vector<std::string>*> tails) {
  for (const auto* tail : tails) head.insert(head.end(), tail->begin(), tail->end());
  return head;
}

}  // namespace

const std::optional<std::string>& find_authoritative_opam_exe() {
  // The static is initialised on the first call, so later changes to LOCALAPPDATA or HOME have no
  // effect.
  static const std::optional<std::string> location =
      authoritative_opam_location(platform::env::get("LOCALAPPDATA"), platform::env::get("HOME"));
  return location;
}

// Judges by the command path and the install mode; the file itself is not opened here.
base::Result<bool> is_bytecode_exe(std::string_view abs_cmd_path) {
  auto mode = VELQ_TRY(velq_context::get_velqmode_or_default());
  logs::debug("Detected OmbrixOCamlMode = {}", velq_context::pp_velqmode(mode));
  return is_bytecode_name(abs_cmd_path, mode);
}

base::Result<std::pair<std::string, std::string>> get_abs_cmd_and_real_exe(
    bool opam, std::string_view invoked) {
  // The invoked name is resolved even for opam, so a bare name missing from PATH fails although an
  // authoritative opam may exist.
  auto abs_cmd = VELQ_TRY(absolute_command_path(invoked));
  std::optional<std::string> real;
  if (opam) real = get_authoritative_opam_exe();
  if (!real) real = get_real_exe(abs_cmd);
  return std::pair{std::move(abs_cmd), std::move(*real)};
}

base::Result<std::vector<std::string>> create_and_setenv_if_necessary(
    bool nested, const std::vector<std::string>& argv) {
  auto prefix = VELQ_TRY(velq_environment::env_exe_wrapper());
  const Dispatch d = dispatch(argv);

  switch (d.shape) {
    case Shape::empty:
      // The platform gives no path of the running executable; its program
      // name stands in.
      return base::fail("You need to supply a command, like `with-velq bash`");
    case Shape::with_velq:
      return concat(prefix, {&d.args});
    case Shape::default_path:
      break;
    default: {
      // Pass-through shapes get neither the wrapper prefix nor the banner nor any tool variables.
      logs::debug("{}", passthrough_line(d.shape));
      auto [abs_cmd, real] = VELQ_TRY(get_abs_cmd_and_real_exe(true, d.invoked));
      return concat({real}, {&d.args});
    }
  }

  if (d.blurb) VELQ_CHECK(blurb());
  auto [abs_cmd, real] = VELQ_TRY(get_abs_cmd_and_real_exe(d.opam, d.invoked));
  const bool bytecode = VELQ_TRY(is_bytecode_exe(abs_cmd));

  std::vector<std::string> ocamlrun;
  if (d.opam) {
    // opam gets no tool environment.
  } else if (!bytecode) {
    VELQ_CHECK(setup_nativecode_env(abs_cmd));
  } else if (needs_ocamlrun(d.invoked)) {
    // The interpreter is looked up beside the shim, not beside the real tool, and goes in front of
    // the tool in the final command.
    ocamlrun.push_back(VELQ_TRY(find_ocamlrun(abs_cmd)));
    VELQ_CHECK(setup_bytecode_env(abs_cmd));
  } else {
    VELQ_CHECK(setup_bytecode_env(abs_cmd));
  }

  // The condition does not consult d.opam, so an opam command that is not bytecode triggers the
  // initialisation as well.
  if (!nested && !bytecode) VELQ_CHECK(init_nativecode_system_if_necessary());

  const std::vector<std::string> tool{real};
  // The order is wrapper, interpreter, real tool, arguments. The interpreter part is empty for
  // every tool that does not need one.
  return concat(prefix, {&ocamlrun, &tool, &d.args});
}

}  // namespace cmdline
