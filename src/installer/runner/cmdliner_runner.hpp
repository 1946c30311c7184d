// The command-line pieces that the installer runners and the setup and
// uninstall entries share: the log options, the options that locate the
// installation and its files, the search for the unpacked installer archive,
// the term that builds a component's installation context, the component
// selector, the "help" command, and the adapters that turn forward progress
// into values or exit codes.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/base/exit_codes.hpp"
#include "common/base/path.hpp"
#include "common/base/result.hpp"
#include "common/cli/cli.hpp"
#include "installer/api/abi_v2.hpp"
#include "installer/api/context.hpp"
#include "installer/api/forward_progress.hpp"
#include "installer/api/log_config.hpp"
#include "installer/register/register_types.hpp"
#include "installer/register/registry.hpp"
#include "installer/runner/error_handling.hpp"
#include "installer/runner/path_location.hpp"

namespace velq_install_runner::cmdliner_runner {

namespace fp = velq_install_api::forward_progress;
namespace log_config = velq_install_api::log_config;
namespace context = velq_install_api::context;
namespace registry = velq_install_register::registry;
using velq_install_api::Abi_v2;
using velq_install_register::register_types::component_selector;
using velq_install_register::register_types::phase;

// The "help" command's work: without a topic the group's manual; "topics"
// lists "topics" and the command names, one per line, on standard output; a
// command name shows that command's manual in `format`; anything else is the
// invalid-value error listing the accepted topics (exit code 124).
cli::Ret<cli::Unit> help(cli::Help_format format, const std::vector<std::string>& names,
                         const std::optional<std::string>& topic);

// The manual blocks "COMMON OPTIONS" and "MORE HELP" of a runner's pages.
const std::vector<cli::Man_block>& help_secs();

// Styles standard output and standard error with the renderer (detected per
// stream when absent: a terminal with a usable TERM), sets the logger's
// level (absent: logging off) and gives the pair as a Log_config.
log_config::t setup_log(std::optional<log_config::Style_renderer> style_renderer,
                        std::optional<logs::Level> level);
// "--color", "-q", "--verbosity" and "-v", evaluated through setup_log.
const cli::Term<log_config::t>& setup_log_t();

// A component's installation context: its staging source (the options, else
// the default), the path templates of the registry's components in the
// phase, the ABI and the log configuration. A Stop of any step is returned
// unchanged.
fp::t<context::t> create_context(phase p, const path_location::Default_dir& staging_default,
                                 Abi_v2 target_abi, std::string_view component_name,
                                 const registry::t& reg, const log_config::t& log_config,
                                 const std::string& prefix, const std::string& archive_dir,
                                 const std::optional<std::string>& staging_files,
                                 const std::optional<std::string>& opam_context);

// "`text'", "no <kind> `text'" and "`text' is not a directory".
using cli::err_no;
using cli::err_not_dir;
using cli::quote;
// The text with OCaml escapes.
std::string raw_pp_str(std::string_view text);
// An existing directory, its value the text as given.
const cli::Conv<std::string>& raw_dir();

// The required "--prefix": the text as a path, made absolute as
// detail::absolute_prefix says. The empty text, which is no path, throws
// std::invalid_argument.
const cli::Term<std::string>& prefix_dir_t();

// The directory the archive search starts from, in directory form (see
// detail::exec_dir_of).
const base::Result<std::string>& exec_dir();

// The directory holding ".archivetree", looked for in exec_dir and its two
// nearest ancestors, never in a root directory. Not found: the fatal line
// 855c1e64 (through runner_fatal_log) and Stop Exit_transient_failure.
fp::t<std::string> enduser_archive_dir();

std::string staging_default_dir_for_package(std::string_view archive_dir);
std::string static_default_dir_for_package(std::string_view archive_dir);

const cli::Term<std::optional<std::string>>& staging_files_opt_t();
const cli::Term<std::optional<std::string>>& static_files_opt_t();
const cli::Term<std::optional<std::string>>& opam_context_opt_t();

// The staging (static) source of "--opam-context" and "--staging-files"
// ("--static-files"); when neither is given, the archive's "sg" ("st"),
// the archive being searched only then.
const cli::Term<fp::t<path_location::staging_files_source_t>>& staging_files_source_for_package_t();
const cli::Term<fp::t<path_location::static_files_source_t>>& static_files_source_for_package_t();

// The term's Proceed value; Completed gives `default_value`; Stop ends the
// process with its exit code when the term is evaluated, before the
// command's action runs.
template <class T>
cli::Term<T> unwrap_progress_t(T default_value, cli::Term<fp::t<T>> term) {
  return cli::app(
      [default_value = std::move(default_value)](fp::t<T> progress) -> T {
        if (std::holds_alternative<fp::Completed>(progress)) return default_value;
        return error_handling::continue_or_exit(std::move(progress));
      },
      std::move(term));
}

// As unwrap_progress_t, but Completed is a programming error.
template <class T>
cli::Term<T> unwrap_progress_nodefault_t(cli::Term<fp::t<T>> term) {
  return cli::app(
      [](fp::t<T> progress) -> T {
        if (std::holds_alternative<fp::Completed>(progress))
          throw std::invalid_argument("Completed forward progress was not expected");
        return error_handling::continue_or_exit(std::move(progress));
      },
      std::move(term));
}

// The context term of a runner's component command. The archive is searched
// at once, when the command is built: without one the process ends with 20
// (silently while logging is off). The term evaluates the log options,
// "--prefix", "--staging-files" and "--opam-context" in that order, then
// creates the context; a Stop ends the process with its code before the
// command's action runs.
cli::Term<context::t> ctx_for_runner_t(phase p, Abi_v2 target_abi, std::string_view component_name,
                                       const registry::t& reg);
// The same, with the archive's "sg" as the staging source when neither
// "--staging-files" nor "--opam-context" is given.
cli::Term<context::t> ctx_for_package_t(phase p, Abi_v2 target_abi, std::string_view component_name,
                                        const registry::t& reg);

// No name selects every component.
component_selector to_selector(std::vector<std::string> names);
// The repeatable "--component" of the all-components commands.
cli::Term<std::vector<std::string>> component_selector_t(phase p);

// What an all-components command hands to each component command: the log
// arguments, "--prefix" and the prefix, then "--opam-context" and the switch
// prefix or "--staging-files" and the directory.
std::vector<std::string> common_runner_args(const log_config::t& log_config,
                                            std::string_view prefix,
                                            const path_location::staging_files_source_t& source);

// The "help" command, with the optional TOPIC.
const cli::Cmd<cli::Unit>& help_cmd();

// The exit code of evaluating the command on `argv` (the process's own
// arguments, program name first): 0 for help, version, Completed and
// Proceed; 20 + index for Stop; 21 for a command-line error; 20 for an error
// reported by the term or an exception escaping it.
template <class T>
int eval_progress(const cli::Cmd<fp::t<T>>& cmd, const std::vector<std::string>& argv) {
  const auto result = cli::eval_value(cmd, argv, cli::Eval_options{});
  switch (result.outcome) {
    case cli::Outcome::help:
    case cli::Outcome::version:
      return 0;
    case cli::Outcome::parse_error:
      return exit_codes::unrecoverable_failure;
    case cli::Outcome::term_error:
    case cli::Outcome::exception:
      return exit_codes::transient_failure;
    case cli::Outcome::ok:
      break;
  }
  if (const auto* stop = std::get_if<fp::Stop>(&*result.value))
    return fp::exit_code::to_int_exitcode(stop->code);
  return 0;
}

namespace detail {

inline constexpr std::string_view archive_marker = ".archivetree";
inline constexpr int archive_search_levels = 3;

// exec_dir for the program path as invoked and the program's own file as
// the system names it: the directory part of an absolute program path;
// for a bare or a relative name (or none), the directory of the program's
// own file. The current directory is never the start: whoever can write
// it would choose the interpreter that runs. An error when the start would
// be the program's own file and the system does not name it.
base::Result<std::string> exec_dir_of(std::string_view program_path,
                                      const std::optional<std::string>& executable,
                                      base::PathStyle style = base::host_style);
// The archive directory from the outcome of the upward search from `start`.
fp::t<std::string> archive_dir_of(const base::Result<std::optional<std::string>>& found,
                                  std::string_view start, base::PathStyle style = base::host_style);
fp::t<std::string> archive_dir_from(const std::string& start);

// The prefix made absolute, without normalising it: a relative path joined
// to the current directory (`current_dir("")`), one relative to the
// current directory of a drive ("C:tools\..") joined to that directory
// (`current_dir("C:")`) in place of its drive.
base::Result<std::string> absolute_prefix(
    const std::string& prefix,
    const std::function<base::Result<std::string>(std::string_view drive)>& current_dir,
    base::PathStyle style = base::host_style);

}  // namespace detail

}  // namespace velq_install_runner::cmdliner_runner
