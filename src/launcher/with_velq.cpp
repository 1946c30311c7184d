/*
 * Prepares the environment for a command, runs it, and ends the process with the child's exit
 * code. A nesting check comes first, and its result decides the log level and which environment
 * steps are skipped. The steps then write to the shared process environment in sequence, the
 * command is built from the arguments, and the final state is logged just before the child starts.
 * An error in a step returns to the caller before the child runs.
 */
#include "launcher/with_velq.hpp"

#include "common/base/exit_codes.hpp"
#include "common/log/style.hpp"
#include "common/platform/cmdline_quote.hpp"
#include "common/platform/files.hpp"
#include "common/platform/process.hpp"
#include "common/platform/termination.hpp"
#include "common/startup/startup.hpp"
#include "launcher/cmdline.hpp"
#include "launcher/compiler_cache.hpp"
#include "launcher/env_access.hpp"
#include "launcher/pathlike.hpp"
#include "launcher/short_temp.hpp"
#include "runtime/c_abi/c_abi.hpp"
#include "runtime/lib/velq_context.hpp"
#include "runtime/lib/velq_environment.hpp"
#include "runtime/lib/velq_trace.hpp"

namespace with_velq {
namespace {

constexpr std::string_view trace_variable = "VELQ_BUILD_TRACE";
constexpr std::string_view trace_level_variable = "VELQ_BUILD_TRACE_LEVEL";

// Runs the child with our streams and ends the process the way it ended.
base::Result<void> run_child(const std::vector<std::string>& command) {
  platform::process::Options options;
  // An interactive toplevel owns the terminal: its interrupt is for the
  // child, and we end with whatever the child makes of it.
  options.ignore_interrupts = true;
  // A request to end that came while we prepared: the tool is not started.
  if (auto sig = platform::termination::requested()) startup::exit(exit_codes::signal_base + *sig);
  auto run = platform::process::run(command, options);
  // The only outcome that returns to the caller; the others carry an exit code, and the process
  // ends with it.
  if (auto* failed = std::get_if<platform::process::Could_not_start>(&run.outcome))
    return base::fail(failed->reason);
  startup::exit(*platform::process::exit_code_of(run.outcome));
}

}  // namespace

velq_trace::Trace_level trace_level(bool nested, const std::optional<std::string>& trace,
                                    const std::optional<std::string>& trace_level_text) {
  // The trace variables are not even parsed when nested, so an invalid level text gives no parse
  // error here.
  if (nested) return {logs::Level::error, std::nullopt};
  return velq_trace::trace_level(trace, trace_level_text);
}

std::string choose_target_abi(std::string_view builtin,
                              const std::optional<std::string>& override_abi) {
  return override_abi ? *override_abi : std::string(builtin);
}

base::Result<void> main_with_result(const std::vector<std::string>& argv,
                                    std::string_view crossplatfuncs) {
  Env& env = process_env();
  // Has to run before the steps below, since they depend on whether an ancestor process has
  // already done this work.
  const bool nested = VELQ_TRY(velq_environment::mark_velq_mutating_ancestor_process());

  logs::style::apply(logs::style::Choice::auto_);
  auto level = trace_level(nested, env.get(trace_variable), env.get(trace_level_variable));
  logs::set_level(level.level);
  // Logged after the level is set, so the complaint about a bad level text passes through the
  // newly chosen level.
  if (level.parse_error) logs::err("{}", *level.parse_error);

  const std::string version = VELQ_TRY(velq_context::get_velqversion_or_default());
  const auto mode = VELQ_TRY(velq_context::get_velqmode_or_default());
  const std::string target_abi = choose_target_abi(
      VELQ_TRY(velq_c_probe::c_abi::v3::get_abi_name()), env.get("VELQ_TARGET_PLATFORM_OVERRIDE"));
  const bool native = mode == velq_context::Velqmode::Nativecode;

  if (!nested) VELQ_CHECK(env.set("VELQ_TARGET_ABI", target_abi));
  // Unlike the steps in the next block, this one also runs when nested and is told so through the
  // flag.
  if (native) VELQ_CHECK(velq_environment::set_msys2_entries(nested, target_abi));
  if (!nested) {
    // The returned keys combine the temporary directory entries with the ABI and version given
    // here, and the compiler step takes them as input.
    auto keys = VELQ_TRY(set_tempvar_entries({target_abi, version}));
    if (native) VELQ_CHECK(set_msvc_entries(keys, crossplatfuncs));
    VELQ_CHECK(set_3p_prefix_entries());
    VELQ_CHECK(set_3p_program_entries());
  }

  auto command = VELQ_TRY(cmdline::create_and_setenv_if_necessary(nested, argv));

  if (!nested) {
    // The level was read at the start, so the variables are no longer needed and are gone from the
    // snapshot below.
    VELQ_CHECK(env.unset(trace_variable));
    VELQ_CHECK(env.unset(trace_level_variable));
  }

  // Taken after the last change, so the dump shows the final environment.
  const base::EnvMap environment = env.snapshot();
  const std::string cwd = VELQ_TRY(platform::files::current_dir());
  // The test avoids building the dump text when it would not be printed.
  if (logs::enabled(logs::Level::debug))
    logs::debug("{}", velq_trace::environment_dump(environment));
  logs::debug("Current directory: {}", cwd);
  if (auto home = VELQ_TRY(velq_context::get_velqhome_dir_opt()))
    logs::debug("VelQ home directory: {}", *home);

  // The quoted Windows form is for the log only; the child is started from the argument list
  // itself.
  logs::info("Running command: {}", platform::build_windows_command_line(command));
  return run_child(command);
}

}  // namespace with_velq
