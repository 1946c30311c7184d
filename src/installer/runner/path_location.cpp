/*
 * Decides where staging and static files come from and gives the directory of a component's files
 * there. One shared template turns the command line options into a source, or logs a fatal message
 * and stops when they conflict or say nothing. The resulting source is later reduced to the layout
 * type of os_utils, which builds the path. Staging files get one more directory level for the ABI,
 * which static files do not have.
 */
#include "installer/runner/path_location.hpp"

#include "installer/runner/error_handling.hpp"

namespace velq_install_runner::path_location {

namespace {

using error_handling::runner_fatal_log;

// The ids and texts of the two ways the choice can fail, kept as data so that staging and static
// files can share one algorithm. The views point at string literals, which live as long as the
// program.
struct Option_texts {
  std::string_view both_id;
  std::string_view both_text;
  std::string_view neither_id;
  std::string_view neither_text;
};

constexpr Option_texts staging_texts{
    "d8badf27",
    "Only one, not both, of `--opam-context [SWITCH_PREFIX]` and `--staging-files DIR` should be "
    "specified.",
    "a7fc52e2",
    "Either `--opam-context [SWITCH_PREFIX]` or `--staging-files DIR` must be specified"};

constexpr Option_texts static_texts{
    "4f547eff",
    "Only one, not both, of `--opam-context [SWITCH_PREFIX]` and `--static-files DIR` should be "
    "specified.",
    "7dc7e463",
    "Either `--opam-context [SWITCH_PREFIX]` or `--static-files DIR` must be specified"};

// Both sources share the choice; From_switch and From_dir are the source's
// two constructors.
template <class From_switch, class From_dir>
fp::t<std::variant<From_switch, From_dir>> choose(const Option_texts& texts,
                                                  const Default_dir& default_dir,
                                                  const std::optional<std::string>& opam_context,
                                                  const std::optional<std::string>& dir,
                                                  base::PathStyle style) {
  using Source = std::variant<From_switch, From_dir>;
  // Wraps either alternative, so that each successful branch returns the same variant with the
  // same fatal logger.
  const auto proceed = [](Source source) {
    return fp::Proceed<Source>{std::move(source), runner_fatal_log};
  };
  // The conflict is tested first; otherwise the branches below would silently prefer the switch.
  // The message is logged here because the Stop carries only the exit code.
  if (opam_context && dir) {
    runner_fatal_log(texts.both_id, texts.both_text);
    return fp::Stop{fp::Exit_code::Exit_unrecoverable_failure};
  }
  // An option that is present but empty still counts as given: its text is then parsed as a path
  // and throws std::runtime_error, and the default is not tried.
  if (opam_context)
    return proceed(From_switch{os_utils::string_to_norm_fpath(*opam_context, style)});
  if (dir) return proceed(From_dir{os_utils::string_to_norm_fpath(*dir, style)});
  // The default is called only when both options are absent, and its result is used as it is,
  // without the normalization that option texts get. An empty function means there is no default,
  // which leads to the second failure.
  if (default_dir) return proceed(From_dir{default_dir()});
  runner_fatal_log(texts.neither_id, texts.neither_text);
  return fp::Stop{fp::Exit_code::Exit_unrecoverable_failure};
}

// The layout's source: a switch prefix or an explicit directory.
template <class From_switch, class From_dir>
os_utils::install_files_source where(const std::variant<From_switch, From_dir>& source) {
  // The source has just two alternatives, so when it is not the switch, the std::get below finds
  // the directory.
  if (const auto* prefix = std::get_if<From_switch>(&source))
    return os_utils::Switch_prefix{prefix->path};
  return os_utils::Explicit_dir{std::get<From_dir>(source).path};
}

}  // namespace

std::string show_abi_selector(const abi_selector& selector) {
  if (const auto* specific = std::get_if<Abi_specific>(&selector))
    return std::string(velq_install_api::abi_v2::to_canonical_string(specific->abi));
  // This text is also used as a directory name by absdir_staging_files, so changing it moves where
  // generic staging files are looked up.
  return "generic";
}

std::string pp_abi_selector(const abi_selector& selector) { return show_abi_selector(selector); }

fp::t<staging_files_source_t> staging_files_source(const Default_dir& default_dir,
                                                   const std::optional<std::string>& opam_context,
                                                   const std::optional<std::string>& staging_files,
                                                   base::PathStyle style) {
  return choose<Staging_from_switch, Staging_from_dir>(staging_texts, default_dir, opam_context,
                                                       staging_files, style);
}

fp::t<static_files_source_t> static_files_source(const Default_dir& default_dir,
                                                 const std::optional<std::string>& opam_context,
                                                 const std::optional<std::string>& static_files,
                                                 base::PathStyle style) {
  return choose<Static_from_switch, Static_from_dir>(static_texts, default_dir, opam_context,
                                                     static_files, style);
}

std::string absdir_static_files(std::string_view component_name,
                                const static_files_source_t& source, base::PathStyle style) {
  return os_utils::absdir_install_files(os_utils::install_files_owner::Component_files,
                                        component_name, os_utils::install_files_kind::Static_files,
                                        where(source), style);
}

std::string absdir_staging_files(std::string_view component_name, const abi_selector& selector,
                                 const staging_files_source_t& source,
                                 os_utils::install_files_owner owner, base::PathStyle style) {
  const std::string dir = os_utils::absdir_install_files(
      owner, component_name, os_utils::install_files_kind::Staging_files, where(source), style);
  // For a switch prefix P in posix style, component "staging-ocamlrun" and Windows_x86_64, a
  // Component_files owner gives
  // "P/share/velq-component-staging-ocamlrun/staging-files/windows_x86_64". An explicit directory
  // D gives "D/staging-ocamlrun/windows_x86_64".
  return base::path::join(dir, show_abi_selector(selector), style);
}

}  // namespace velq_install_runner::path_location
