/*
 * Supplies the command line terms with which the runners find their files, set up logging and
 * build a component's context. Options are parsed into a prefix, a source of staging files and a
 * log configuration, and create_context chains these into an interpreter that the context's
 * functions share. The archive directory is found by searching upwards from the program's own
 * directory. Going the other way, common_runner_args turns the parsed values back into words that
 * the same terms can read. Most terms are static, so they are built at first use and then shared.
 */
#include "installer/runner/cmdliner_runner.hpp"

#include <iostream>
#include <memory>

#include <fmt/format.h>

#include "common/base/ocaml_escape.hpp"
#include "common/log/style.hpp"
#include "common/platform/args.hpp"
#include "common/platform/files.hpp"
#include "common/startup/startup.hpp"
#include "installer/box/ombrixbox.hpp"
#include "installer/runner/cmdliner_common.hpp"
#include "installer/runner/path_eval.hpp"

namespace velq_install_runner::cmdliner_runner {

namespace {

using error_handling::runner_fatal_log;

// Used when a command line is built. The declarations use the bare name instead, and both take it
// from cmdliner_common so that the two sides cannot drift apart.
std::string option_word(std::string_view name) { return "--" + std::string(name); }

cli::Info option_info(std::string_view name, std::string docv, std::string doc) {
  cli::Info info;
  info.names = {std::string(name)};
  info.docv = std::move(docv);
  info.doc = std::move(doc);
  return info;
}

std::string opam_context_doc() {
  using namespace cmdliner_common;
  // The text is manual markup, in which "$(b,...)" is bold. The shell snippets contain dollar
  // signs of their own, so they go through cli::escape to be shown literally. The raw string
  // literals keep "\r?\n" as typed characters, and the two adjacent ones join into one argument.
  return fmt::format(
      "Obtain staging and static files from an Opam switch. The Opam switch will not be used for "
      "staging files if $(b,--{}) specified, and the Opam switch will not be used for static "
      "files if $(b,--{}) specified. A switch prefix is either the $(b,_opam) subdirectory of a "
      "local Opam switch or $(b,{}/<switchname>) for a global Opam switch. The typical use of "
      "$(b,--{}) is to set it to the OPAM_SWITCH_PREFIX environment variable; the "
      "OPAM_SWITCH_PREFIX environment variable is set automatically by commands like `{}`.",
      staging_files_arg, static_files_arg, cli::escape("$OPAMROOT"), opam_context_arg,
      cli::escape(R"((& opam env) -split '\r?\n' | ForEach-Object { Invoke-Expression $_ }` )"
                  R"(for Windows PowerShell or `eval $(opam env))"));
}

// The source chosen from the options, the default being the archive's
// `child` directory (the archive searched only when it is needed).
template <class Source>
using Source_fn = fp::t<Source> (*)(const path_location::Default_dir&,
                                    const std::optional<std::string>&,
                                    const std::optional<std::string>&, base::PathStyle);

// Joins the switch option and a directory option into one source. `choose` and `child` are plain
// function pointers, so the stored term can copy them without depending on anything that may go
// away.
template <class Source>
cli::Term<fp::t<Source>> source_for_package_t(Source_fn<Source> choose,
                                              const cli::Term<std::optional<std::string>>& dir_t,
                                              std::string (*child)(std::string_view)) {
  return cli::app(
      [choose, child](std::optional<std::string> opam_context, std::optional<std::string> dir) {
        // Passed on as a function so that the search happens when `choose` asks for the default. A
        // failed search ends the process, which must not happen to a user whose options already
        // name the source.
        const path_location::Default_dir archive_child = [child] {
          return child(error_handling::continue_or_exit(enduser_archive_dir()));
        };
        return choose(archive_child, opam_context, dir, base::host_style);
      },
      opam_context_opt_t(), dir_t);
}

// Here the archive is searched for as soon as the term is built, before a word of the command line
// is parsed, and a failed search ends the process. This differs from source_for_package_t, which
// searches on demand. The path found is copied into the closures.
cli::Term<context::t> ctx_term(phase p, Abi_v2 target_abi, std::string_view component_name,
                               const registry::t& reg, bool archive_staging_default) {
  const std::string archive = error_handling::continue_or_exit(enduser_archive_dir());
  path_location::Default_dir staging_default;
  // Without the flag the function stays empty, which tells the source selection that there is no
  // default and an option has to name the source.
  if (archive_staging_default)
    staging_default = [archive] { return staging_default_dir_for_package(archive); };
  // The closure keeps a pointer, not a copy of the registry, so the registry must live until the
  // term is evaluated. The component name is a view and is copied for the same reason.
  const registry::t* registry_ptr = &reg;
  auto create = [p, staging_default, target_abi, name = std::string(component_name), registry_ptr,
                 archive](log_config::t log_config, std::string prefix,
                          std::optional<std::string> staging_files,
                          std::optional<std::string> opam_context) {
    return create_context(p, staging_default, target_abi, name, *registry_ptr, log_config, prefix,
                          archive, staging_files, opam_context);
  };
  // create_context gives a progress value, while a command needs a plain context; the wrapper
  // unpacks it.
  return unwrap_progress_nodefault_t(
      cli::app(create, setup_log_t(), prefix_dir_t(), staging_files_opt_t(), opam_context_opt_t()));
}

}  // namespace

// Without a topic the manual goes to the pager, whatever format was asked for. With one, the
// format applies and the topic has to be "topics" or one of the command names.
cli::Ret<cli::Unit> help(cli::Help_format format, const std::vector<std::string>& names,
                         const std::optional<std::string>& topic) {
  if (!topic) return cli::Ret<cli::Unit>::help(cli::Help_format::pager);
  // Each topic maps to itself, so the converter serves to check the word and to give an error
  // message for an unknown one. "topics" comes first and is also part of the printed list.
  std::vector<std::pair<std::string, std::string>> topics = {{"topics", "topics"}};
  for (const auto& name : names) topics.emplace_back(name, name);
  const auto chosen = cli::enum_conv(topics).parse(*topic);
  if (!chosen) return cli::Ret<cli::Unit>::error(chosen.error().message);
  if (*chosen == "topics") {
    for (const auto& [name, _] : topics) std::cout << name << '\n';
    // The list is pushed out before success is reported, so it does not linger in the stream's
    // buffer.
    std::cout.flush();
    return cli::Ret<cli::Unit>::ok();
  }
  return cli::Ret<cli::Unit>::help(format, *chosen);
}

// Shared by the group's manual and that of "help". The first section bears the name that the
// commands give as `sdocs`, so the common options are listed under this heading.
const std::vector<cli::Man_block>& help_secs() {
  static const std::vector<cli::Man_block> blocks = {
      cli::Section{std::string(cli::s_common_options)},
      cli::Paragraph{"These options are common to all commands."},
      cli::Section{"MORE HELP"},
      cli::Paragraph{"Use $(mname) $(i,COMMAND) --help for help on a single command."},
  };
  return blocks;
}

// Changes the process-wide style and level, and returns the same choices as a value so that they
// can be passed on as arguments. No style means automatic detection. No level is what "-q" gives.
// An inner command run in this process calls this again with the values it was handed.
log_config::t setup_log(std::optional<log_config::Style_renderer> style_renderer,
                        std::optional<logs::Level> level) {
  using logs::style::Choice;
  if (!style_renderer)
    logs::style::apply(Choice::auto_);
  else
    logs::style::apply(*style_renderer == log_config::Style_renderer::Ansi ? Choice::always
                                                                           : Choice::never);
  logs::set_level(level);
  return log_config::create(style_renderer, level);
}

const cli::Term<log_config::t>& setup_log_t() {
  static const cli::Term<log_config::t> term = cli::app(
      [](cli::Log_options options) {
        // Stays empty when no style was given. That is different from the explicit None: the first
        // leaves the decision to detection, the second turns styling off.
        std::optional<log_config::Style_renderer> renderer;
        if (options.style_renderer)
          renderer = *options.style_renderer == cli::Style_renderer::ansi
                         ? log_config::Style_renderer::Ansi
                         : log_config::Style_renderer::None;
        return setup_log(renderer, options.level);
      },
      cli::log_options_t());
  return term;
}

// Three steps depend on each other: the source of the staging files, the values global to the
// registry and phase, and the interpreter for this component. Each bind runs its continuation when
// the step before it proceeded; a stop skips the rest and becomes the result.
fp::t<context::t> create_context(phase p, const path_location::Default_dir& staging_default,
                                 Abi_v2 target_abi, std::string_view component_name,
                                 const registry::t& reg, const log_config::t& log_config,
                                 const std::string& prefix, const std::string& archive_dir,
                                 const std::optional<std::string>& staging_files,
                                 const std::optional<std::string>& opam_context) {
  using path_eval::Global_context;
  using path_eval::Interpreter;
  return fp::bind(
      path_location::staging_files_source(staging_default, opam_context, staging_files),
      [&](path_location::staging_files_source_t source, const fp::fatallog&) {
        return fp::bind(
            Global_context::create(reg, p), [&](Global_context global, const fp::fatallog&) {
              return fp::bind(
                  Interpreter::create(global, p, component_name, target_abi, source, prefix,
                                      archive_dir),
                  [&](Interpreter interpreter, const fp::fatallog&) -> fp::t<context::t> {
                    // The two functions below outlive this call and need the same interpreter.
                    // Shared ownership keeps it alive as long as either exists, even when the
                    // context is copied, and const keeps one from changing it under the other.
                    const auto shared = std::make_shared<const Interpreter>(std::move(interpreter));
                    context::t ctx;
                    ctx.path_eval = [shared](std::string_view t) { return shared->path_eval(t); };
                    ctx.eval = [shared](std::string_view t) { return shared->eval(t); };
                    ctx.target_abi = target_abi;
                    ctx.log_config = log_config;
                    return fp::Proceed<context::t>{std::move(ctx), runner_fatal_log};
                  });
            });
      });
}

std::string raw_pp_str(std::string_view text) { return base::ocaml_escaped(text); }

const cli::Conv<std::string>& raw_dir() {
  static const cli::Conv<std::string> conv = cli::dir_conv();
  return conv;
}

// The prefix is made absolute while it is parsed, so what follows does not depend on the current
// directory. The option is required and takes plain text, not an existing directory. A text that
// is no path, or a current directory that cannot be read, is thrown as an exception and not
// reported as a parse error.
const cli::Term<std::string>& prefix_dir_t() {
  static const cli::Term<std::string> term = cli::app(
      [](std::string text) -> std::string {
        auto path = base::path::of_string(text);
        if (!path) throw std::invalid_argument(path.error().message);
        auto absolute =
            detail::absolute_prefix(*path, [](std::string_view drive) -> base::Result<std::string> {
              // An empty drive means the path is relative to the process's current directory. A
              // path such as "D:inst" is relative to the current directory of that drive, which on
              // Windows can be a different place.
              return drive.empty() ? platform::files::current_dir()
                                   : platform::files::drive_current_dir(drive);
            });
        if (!absolute) throw std::runtime_error(absolute.error().message);
        return *absolute;
      },
      cli::required(cli::string_conv(), option_info(cmdliner_common::prefix_arg, "PREFIX",
                                                    "$(docv) is the installation directory")));
  return term;
}

// The first call settles the answer for the rest of the process, an error included. A failure is
// kept as a value so that the caller decides how to report it.
const base::Result<std::string>& exec_dir() {
  static const base::Result<std::string> dir = [] {
    return detail::exec_dir_of(startup::invoked_path(), platform::executable_path());
  }();
  return dir;
}

// The program's directory is remembered but the upward search is not: each call walks the
// directories again. Both kinds of failure come back as a stop with the fatal log already used or
// attached.
fp::t<std::string> enduser_archive_dir() {
  const auto& start = exec_dir();
  if (!start) return fp::lift_result<std::string>(runner_fatal_log, std::unexpected(start.error()));
  return detail::archive_dir_from(*start);
}

// The name is fixed by the layout of the archive: for an archive at "/a" the staging files are in
// "/a/sg" and the static files in "/a/st".
std::string staging_default_dir_for_package(std::string_view archive_dir) {
  return base::path::join(archive_dir, "sg");
}

std::string static_default_dir_for_package(std::string_view archive_dir) {
  return base::path::join(archive_dir, "st");
}

// An option that was not given is an empty optional, which create_context passes on so that the
// source selection can tell it from a named directory.
const cli::Term<std::optional<std::string>>& staging_files_opt_t() {
  static const cli::Term<std::optional<std::string>> term = cli::opt(
      raw_dir(), option_info(cmdliner_common::staging_files_arg, "DIR",
                             "$(docv) is the staging files directory for the installation"));
  return term;
}

const cli::Term<std::optional<std::string>>& static_files_opt_t() {
  static const cli::Term<std::optional<std::string>> term =
      cli::opt(raw_dir(), option_info(cmdliner_common::static_files_arg, "DIR",
                                      "$(docv) is the static files directory of the installation"));
  return term;
}

const cli::Term<std::optional<std::string>>& opam_context_opt_t() {
  static const cli::Term<std::optional<std::string>> term = cli::opt(
      cli::dir_conv(),
      option_info(cmdliner_common::opam_context_arg, "OPAM_SWITCH_PREFIX", opam_context_doc()));
  return term;
}

const cli::Term<fp::t<path_location::staging_files_source_t>>&
staging_files_source_for_package_t() {
  // The source type is spelled out because it cannot be deduced from a function name and a term
  // alone in every case; it also fixes the signature that the function passed has to have.
  static const auto term = source_for_package_t<path_location::staging_files_source_t>(
      path_location::staging_files_source, staging_files_opt_t(), staging_default_dir_for_package);
  return term;
}

const cli::Term<fp::t<path_location::static_files_source_t>>& static_files_source_for_package_t() {
  static const auto term = source_for_package_t<path_location::static_files_source_t>(
      path_location::static_files_source, static_files_opt_t(), static_default_dir_for_package);
  return term;
}

// For runners, which are told by option where the staging files are. The archive itself is still
// searched for, as the interpreter needs its directory.
cli::Term<context::t> ctx_for_runner_t(phase p, Abi_v2 target_abi, std::string_view component_name,
                                       const registry::t& reg) {
  return ctx_term(p, target_abi, component_name, reg, false);
}

// For packages, which may leave both options out: the archive's "sg" directory is then the
// default.
cli::Term<context::t> ctx_for_package_t(phase p, Abi_v2 target_abi, std::string_view component_name,
                                        const registry::t& reg) {
  return ctx_term(p, target_abi, component_name, reg, true);
}

// No names means all components, not none. This pairs with component_selector_t, whose list is
// empty when the option was not given.
component_selector to_selector(std::vector<std::string> names) {
  if (names.empty()) return velq_install_register::register_types::Every_component{};
  return velq_install_register::register_types::Named_components{std::move(names)};
}

// Each use of the option adds one name, so "--component a --component b" gives the list a, b. The
// phase changes the help text alone; adding the dependencies is left to the registry.
cli::Term<std::vector<std::string>> component_selector_t(phase p) {
  const char* doc =
      p == phase::Install_phase
          ? "A component to install; all the components it depends on are implicitly added. May "
            "be repeated. If no components are specified, then all components are installed."
          : "A component to uninstall; all the components it depends on are implicitly added. "
            "May be repeated. If no components are specified, then all components are "
            "uninstalled.";
  cli::Info info;
  info.names = {"component"};
  info.doc = doc;
  return cli::opt_all(cli::string_conv(), std::move(info));
}

// The inverse of the terms above: parsing these words must give back the same values. The style
// and level come first, then the prefix, then one source option, so a command never receives both
// sources. Option and value are separate words, so a path with spaces needs no quoting.
std::vector<std::string> common_runner_args(const log_config::t& log_config,
                                            std::string_view prefix,
                                            const path_location::staging_files_source_t& source) {
  std::vector<std::string> args = log_config::to_args(log_config);
  args.push_back(option_word(cmdliner_common::prefix_arg));
  args.emplace_back(prefix);
  if (const auto* from_switch = std::get_if<path_location::Staging_from_switch>(&source)) {
    args.push_back(option_word(cmdliner_common::opam_context_arg));
    args.push_back(from_switch->path);
  } else {
    args.push_back(option_word(cmdliner_common::staging_files_arg));
    // The source has two forms, a switch or a directory. A further form would make std::get throw
    // here, so it would need its own branch.
    args.push_back(std::get<path_location::Staging_from_dir>(source).path);
  }
  return args;
}

const cli::Cmd<cli::Unit>& help_cmd() {
  static const cli::Cmd<cli::Unit> cmd = [] {
    cli::Info topic_info;
    topic_info.docv = "TOPIC";
    topic_info.doc = "The topic to get help on. `topics' lists the topics.";
    // The topic may be left out, in which case `help` receives an empty optional.
    auto topic = cli::pos(0, cli::string_conv(), std::move(topic_info));
    cli::Cmd_info info;
    info.name = "help";
    info.doc = "display help about $(mname) and $(mname) commands";
    info.man = {cli::Section{"DESCRIPTION"},
                cli::Paragraph{"Prints help about $(mname) commands and other subjects..."}};
    // The common sections go after the description, in the order help_secs gives them.
    for (const auto& block : help_secs()) info.man.push_back(block);
    info.sdocs = std::string(cli::s_common_options);
    return cli::Cmd<cli::Unit>(
        std::move(info),
        cli::ret(cli::app(help, cli::man_format_t(), cli::choice_names_t(), std::move(topic))));
  }();
  return cmd;
}

namespace detail {

// Finds the directory that holds the program. An absolute program path is used as it stands, so
// the system's answer matters just for the other forms. For "/opt/x/runner" it is the directory
// "/opt/x"; for a bare "runner" the path reported by the system decides, and without an absolute
// one the result is an error.
base::Result<std::string> exec_dir_of(std::string_view program_path,
                                      const std::optional<std::string>& executable,
                                      base::PathStyle style) {
  if (base::path::is_absolute(program_path, style))
    return base::path::dirname_dir_form(program_path, style);
  // A bare name was found on PATH (or, on Windows, in the current
  // directory first) and a relative one names a place below the current
  // directory: where the program's file really lies is the system's answer.
  if (!executable || !base::path::is_absolute(*executable, style))
    return base::fail(
        "The program's own file is not known, so the archive directory containing .archivetree "
        "cannot be looked for beside it");
  return base::path::dirname_dir_form(*executable, style);
}

// Tells three results of the search apart: the search itself failed, it ran but found no marker,
// or it found one. The first two stop the run. `start` serves the message alone.
fp::t<std::string> archive_dir_of(const base::Result<std::optional<std::string>>& found,
                                  std::string_view start, base::PathStyle style) {
  if (!found) return fp::lift_result<std::string>(runner_fatal_log, std::unexpected(found.error()));
  if (!*found) {
    // Stop carries an exit code and no text, so the reason has to be logged before it is returned.
    runner_fatal_log(
        "855c1e64",
        fmt::format(
            "The archive directory containing .archivetree could not be located in {} or an "
            "ancestor",
            start));
    return fp::Stop{fp::Exit_code::Exit_transient_failure};
  }
  // The search gives the path of the marker file, so its parent is the archive directory. The
  // first dereference opens the result and the second the optional; both were checked above.
  return fp::Proceed<std::string>{base::path::dirname_dir_form(**found, style), runner_fatal_log};
}

// The climb has a fixed limit of levels, so an archive further up than that counts as not found.
fp::t<std::string> archive_dir_from(const std::string& start) {
  return archive_dir_of(
      ombrixbox::find_up(start, {std::string(archive_marker)}, archive_search_levels), start);
}

// Relative prefixes come in two kinds. With the current directory "C:\work", "inst" has no drive
// and becomes "C:\work\inst". With "D:\data" current on drive D, "D:inst" has the drive "D:",
// whose two characters are cut off before joining, and becomes "D:\data\inst". The lookup is a
// parameter, so the rule does not depend on the real current directory.
base::Result<std::string> absolute_prefix(
    const std::string& prefix,
    const std::function<base::Result<std::string>(std::string_view drive)>& current_dir,
    base::PathStyle style) {
  if (base::path::is_absolute(prefix, style)) return prefix;
  const std::string_view drive = base::path::volume(prefix, style);
  // An error of the lookup is returned to the caller from here, and the join is not reached.
  const std::string dir = VELQ_TRY(current_dir(drive));
  return base::path::join(dir, std::string_view(prefix).substr(drive.size()), style);
}

}  // namespace detail

}  // namespace velq_install_runner::cmdliner_runner
