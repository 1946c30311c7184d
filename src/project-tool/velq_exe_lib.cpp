/*
 * Describes the command line as terms and runs `init` from the parsed values. `init_t` passes them
 * to `cmd_init::run` together with `setup`, which is called from there, and
 * `rresult_to_term_result` turns the outcome into what the command-line library reports. `version`
 * prints without running the set-up, so it needs neither the environment nor the trace settings.
 */
#include "project-tool/velq_exe_lib.hpp"

#include <iostream>

#include "common/base/path.hpp"
#include "common/base/strings.hpp"
#include "common/log/style.hpp"
#include "common/platform/env.hpp"
#include "common/platform/files.hpp"
#include "project-tool/cmd_init.hpp"
#include "runtime/c_abi/c_abi.hpp"
#include "runtime/lib/velq_environment.hpp"
#include "runtime/lib/velq_runtimelib.hpp"
#include "runtime/lib/velq_trace.hpp"

namespace velq_exe_lib {
namespace {

using base::Result;

// The library's directory check runs first and the path conversion second; a failure of either
// becomes the failure of the parse. `dir` is captured by value because the converter outlives this
// function.
cli::Conv<std::string> existing_dir_path_conv() {
  auto dir = cli::dir_conv();
  return {[dir](const std::string& text) -> Result<std::string> {
            auto existing = VELQ_TRY(dir.parse(text));
            return base::path::of_string(existing);
          },
          dir.docv};
}

}  // namespace

Result<void> setup() {
  logs::style::apply(logs::style::Choice::auto_);
  // The reporter: the logger's own, from the library's default level on.
  logs::set_level(logs::Level::warning);
  // The warning level set above is what lets a parse error from these variables be seen; the level
  // they ask for replaces it only afterwards.
  auto level = velq_trace::trace_level(platform::env::get("VELQ_BUILD_TRACE"),
                                       platform::env::get("VELQ_BUILD_TRACE_LEVEL"));
  // A malformed setting is reported but does not stop the command; the level returned with it is
  // still applied.
  if (level.parse_error) logs::err("{}", *level.parse_error);
  logs::set_level(level.level);

  auto abi = VELQ_TRY(velq_c_probe::c_abi::v3::get_abi_name());
  // Comes before the snapshot below, so the debug dump describes the environment as this step
  // leaves it.
  VELQ_CHECK(velq_environment::set_msys2_entries(false, abi));

  auto env = platform::env::snapshot();
  auto cwd = VELQ_TRY(platform::files::current_dir());
  logs::debug("{}", velq_trace::environment_dump(env));
  logs::debug("Current directory: {}", cwd);

  // Having no home directory is not an error and is just not logged; a failing lookup does end the
  // set-up.
  if (auto home = VELQ_TRY(velq_runtimelib::get_velqhome_dir_opt()))
    logs::debug("VelQ home directory: {}", *home);
  return {};
}

// The message "boom" becomes "FATAL: boom" and a line feed.
cli::Ret<cli::Unit> rresult_to_term_result(const Result<void>& result) {
  if (result) return cli::Ret<cli::Unit>::ok();
  return cli::Ret<cli::Unit>::error("FATAL: " + result.error().message + "\n");
}

cli::Term<bool> yes_t() {
  cli::Info info;
  info.names = {"y", "yes"};
  info.doc = "Answer yes to all interactive yes/no questions";
  return cli::flag(std::move(info));
}

// An absent option stays empty here; `init_in` replaces it with the current directory.
cli::Term<std::optional<std::string>> localdir_opt_t() {
  cli::Info info;
  info.names = {"d", "dir"};
  info.docv = "LOCALDIR";
  info.doc = "Use the specified local directory rather than the current directory";
  return cli::opt(existing_dir_path_conv(), std::move(info));
}

cli::Term<cli::Unit> version_t() {
  return cli::app([] { std::cout << velq_runtimelib::version << '\n'; });
}

cli::Cmd_info version_info(std::string_view display_name) {
  cli::Cmd_info info;
  info.name = "version";
  info.doc = "Prints the version of " + std::string(display_name);
  return info;
}

cli::Term<cli::Unit> init_t() {
  // The parameters must stand in the same order as the terms in `cli::app` below. Five of them are
  // `bool`, so two swapped terms would still compile and would silently exchange their meanings.
  auto init = [](std::optional<std::string> local_dir, bool yes, bool non_system_compiler,
                 bool system, bool enable_imprecise_c99_float_ops, bool disable_sandboxing) {
    return rresult_to_term_result(cmd_init::run(setup, local_dir, yes, non_system_compiler, system,
                                                enable_imprecise_c99_float_ops,
                                                disable_sandboxing));
  };
  return cli::ret(cli::app(init, localdir_opt_t(), yes_t(), cmd_init::non_system_compiler_t(),
                           cmd_init::system_only_t(), cmd_init::enable_imprecise_c99_float_ops_t(),
                           cmd_init::disable_sandboxing_t()));
}

cli::Cmd_info init_info() {
  cli::Cmd_info info;
  info.name = "init";
  info.doc = "Creates or updates an `_opam` subdirectory and initializes the system if necessary";
  info.man = {cli::Paragraph{"The `_opam` directory, also known as the local opam switch, "
                             "holds an OCaml compiler."},
              cli::Paragraph{"The system that will be initialized is the OCaml system "
                             "compiler, the \"opam root\" package cache, and a global "
                             "`playground` opam switch"}};
  return info;
}

cli::Term<cli::Unit> main_t() {
  return cli::ret(cli::const_(cli::Ret<cli::Unit>::help(cli::Help_format::auto_)));
}

// The last argument is the group's own term, used when no command is named.
cli::Cmd<cli::Unit> main_cmd() {
  cli::Cmd_info info;
  info.name = "velq";
  return cli::group<cli::Unit>(std::move(info),
                               {cli::Cmd<cli::Unit>(version_info("VelQ"), version_t()),
                                cli::Cmd<cli::Unit>(init_info(), init_t())},
                               main_t());
}

}  // namespace velq_exe_lib
