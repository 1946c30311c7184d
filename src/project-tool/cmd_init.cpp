/*
 * Carries one `init` run through a temporary directory. `run` marks the process, performs the
 * caller's set-up, defers termination and creates the directory; `init_in` then extracts the
 * scripts, initialises the system and hands over to the switch script. Results travel upward as
 * `Result<int>`: an error goes back to the caller, zero means success, and any other value becomes
 * the exit code of the whole process. The switch script's command line is put together in a
 * function of its own, so it can be checked without starting a script.
 */
#include "project-tool/cmd_init.hpp"

#include <utility>

#include "common/base/exit_codes.hpp"
#include "common/platform/files.hpp"
#include "common/platform/temp.hpp"
#include "common/platform/termination.hpp"
#include "common/startup/startup.hpp"
#include "project-tool/embedded_scripts.hpp"
#include "runtime/embedded/velq_runtimescripts.hpp"
#include "runtime/lib/owned_dir.hpp"
#include "runtime/lib/velq_environment.hpp"
#include "runtime/lib/velq_runtimelib.hpp"

namespace cmd_init {
namespace {

using base::Result;
using opam_context::SystemConfig;
namespace path = base::path;

// The work inside the run's directory: extraction, system initialisation and
// the switch script. 0, or the code of the switch script ended by a signal; a
// non-zero code of the system initialisation ends the process here.
Result<int> init_in(const std::string& run_dir, const std::optional<std::string>& local_dir_opt,
                    bool yes, bool non_system_compiler, bool system,
                    bool enable_imprecise_c99_float_ops, bool disable_sandboxing) {
  // Both directories lie inside the run's directory, so removing that one removes them too:
  // `/tmp/x` gives `/tmp/x/scripts` and `/tmp/x/is`.
  const std::string scripts_dir = path::join(run_dir, "scripts");
  const std::string work_dir = path::join(run_dir, "is");

  auto version = VELQ_TRY(velq_runtimelib::get_velqversion_or_default());
  auto trees = embedded_scripts::trees();
  // Must precede the switch script, which is started from this directory. A failure here returns
  // before the system initialisation has begun.
  VELQ_CHECK(
      velq_runtimescripts::extract_trees(trees.scripts, trees.compiler, version, scripts_dir));

  // The current directory is read only when no directory was given; if that fails, the run ends
  // before the system is touched.
  std::string local_dir = local_dir_opt ? *local_dir_opt : VELQ_TRY(platform::files::current_dir());

  auto config = VELQ_TRY(opam_context::SystemConfig::create(scripts_dir));
  init_system::Init_options options;
  options.enable_imprecise_c99_float_ops = enable_imprecise_c99_float_ops;
  options.disable_sandboxing = disable_sandboxing;
  // The callbacks hand over values prepared above and capture them by reference, so they are valid
  // only while this function runs. The second ignores its argument because the configuration
  // already exists.
  int init_code = VELQ_TRY(velq_runtimelib::init_nativecode_system(
      options, [&]() -> Result<std::string> { return work_dir; },
      [&](const std::string&) -> Result<SystemConfig> { return config; }));
  // The exit removes the run's directory.
  if (init_code != 0) startup::exit(init_code);

  // Built again: the initialisation may have installed the compiler.
  auto installed = VELQ_TRY(opam_context::SystemConfig::create(scripts_dir));
  // Tested before the dereference below, and also ahead of the `system` return, so a system-only
  // run still reports a compiler that is absent after initialisation.
  if (!installed.ocaml_home)
    return base::failf("Expected OCaml {} to have been installed in {}",
                       installed.ocaml_compiler_version, installed.velqhome_dir);
  // The system part is finished; zero lets `run` report success without a local switch being
  // created.
  if (system) return 0;
  return create_local_switch(installed, *installed.ocaml_home, scripts_dir, yes,
                             non_system_compiler, local_dir);
}

// Shared by the four flags below; the name is given without its leading dashes.
cli::Term<bool> flag(std::string name, std::string doc) {
  cli::Info info;
  info.names = {std::move(name)};
  info.doc = std::move(doc);
  return cli::flag(std::move(info));
}

}  // namespace

cli::Term<bool> system_only_t() {
  return flag("system",
              "Skip the creation of the `_opam` subdirectory but still initialize the "
              "system if it hasn't been initialized.");
}

// Reaches the system initialisation through `Init_options`; it adds no word to the switch script's
// command line.
cli::Term<bool> enable_imprecise_c99_float_ops_t() {
  return flag("enable-imprecise-c99-float-ops",
              "This will enable simple but potentially imprecise implementations of C99 float "
              "operations, and is necessary on Windows machines with a pre-Haswell or "
              "pre-Piledriver CPU. It is also necessary with VirtualBox running a Windows virtual "
              "machine. Users with exacting requirements for mathematical accuracy, numerical "
              "precision, and proper handling of mathematical corner cases and error conditions "
              "may need to consider running their code outside of VirtualBox, on a modern CPU "
              "(anything after 2013).");
}

cli::Term<bool> disable_sandboxing_t() {
  return flag("disable-sandboxing",
              "Disables the creation of sandboxes during `opam install` commands. Poorly written "
              "or malicious opam packages may erase or modify files on your macOS and Linux "
              "machines. Ignored for Windows and all other non-macOS and non-Linux machines.");
}

// Makes `create_local_switch_command` pass `-b Release` in place of `-v` and the compiler's home.
cli::Term<bool> non_system_compiler_t() {
  return flag("non-system-compiler",
              "Create a non-system OCaml compiler unique to the newly created Opam switch rather "
              "than re-use the system OCaml compiler. A non-system OCaml compiler must be built "
              "from scratch so it will take minutes to compile, but the non-system OCaml "
              "compiler can be customized with options not present in the system OCaml "
              "compiler.");
}

// The style is a parameter so that a Windows command line can be built and compared on a POSIX
// host. The order of the words is fixed: prefix, shell, script, common options, compiler choice,
// `-y`, MSYS2 options.
std::vector<std::string> create_local_switch_command(
    const SystemConfig& config, std::string_view ocaml_home, std::string_view scripts_dir, bool yes,
    bool non_system_compiler, std::string_view local_dir, std::string_view opam_root,
    base::PathStyle style) {
  // An empty prefix is valid; `/bin/sh` is then the first word and so the program to start.
  std::vector<std::string> command = config.env_exe_wrapper;
  // `switch_script` is written with forward slashes and is converted before the join, so that
  // `C:\T\scripts` gives a path with backslashes throughout.
  command.insert(
      command.end(),
      {"/bin/sh", path::join(scripts_dir, path::to_native_separators(switch_script, style), style),
       "-p", config.target_abi, "-t", std::string(local_dir), "-o", config.opam_home, "-r",
       std::string(opam_root), "-m", "conf-withvelq"});
  // Exactly one of the two pairs is passed. `ocaml_home` has no effect when a non-system compiler
  // is requested.
  if (non_system_compiler)
    command.insert(command.end(), {"-b", "Release"});
  else
    command.insert(command.end(), {"-v", std::string(ocaml_home)});
  if (yes) command.push_back("-y");
  // Without an MSYS2 directory in the configuration, as in the POSIX test cases, this adds
  // nothing.
  for (auto& option :
       velq_runtimelib::get_msys2_create_opam_switch_options(config.msys2_dir, style))
    command.push_back(std::move(option));
  return command;
}

Result<int> create_local_switch(const SystemConfig& config, std::string_view ocaml_home,
                                std::string_view scripts_dir, bool yes, bool non_system_compiler,
                                std::string_view local_dir) {
  // Looked up first, so a failure returns before the script is started.
  auto opam_root = VELQ_TRY(velq_runtimelib::get_opam_root());
  return init_system::run_command(
      create_local_switch_command(config, ocaml_home, scripts_dir, yes, non_system_compiler,
                                  local_dir, opam_root),
      switch_script);
}

Result<void> run(const std::function<Result<void>()>& setup,
                 const std::optional<std::string>& local_dir, bool yes, bool non_system_compiler,
                 bool system, bool enable_imprecise_c99_float_ops, bool disable_sandboxing) {
  // Scripts below start launchers that must see themselves nested; whether
  // this process is nested itself does not matter.
  (void)VELQ_TRY(velq_environment::mark_velq_mutating_ancestor_process());
  // A failing set-up returns while there is still no directory to remove and termination is not
  // yet deferred.
  VELQ_CHECK(setup());
  // A request to end (SIGTERM, SIGHUP, an interrupt between scripts) is
  // answered like an interrupt of a script: the script ends (or is left to
  // end), the run's directory goes, and the exit code is 128 + the signal.
  platform::termination::defer();
  // Registered for removal at exit as well, for the ends that skip the
  // owner below.
  const std::string run_dir = VELQ_TRY(platform::temp::make_dir("velq-initsystem-de-%s"));
  // Declared outside the block so that the outcome outlives the directory's owner.
  Result<int> code = 0;
  {
    // Its destructor removes the directory at the end of the block, after success and error alike,
    // and before any of the exits below.
    velq_runtimelib::Owned_dir owner(run_dir);
    code = init_in(run_dir, local_dir, yes, non_system_compiler, system,
                   enable_imprecise_c99_float_ops, disable_sandboxing);
  }
  // Checked first, so a requested end wins over whatever error or code the interrupted work
  // produced. SIGTERM, signal 15, gives 128 + 15 = 143.
  if (auto sig = platform::termination::requested()) startup::exit(exit_codes::signal_base + *sig);
  if (!code) return std::unexpected(std::move(code).error());
  // `Result<void>` has no room for a code, so the process ends here instead of returning. The
  // value is the 128 + n of a switch script that died from a signal.
  if (*code != 0) startup::exit(*code);
  return {};
}

}  // namespace cmd_init
