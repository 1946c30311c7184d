// Where a component's staging and static files are: the source chosen from
// the command-line options, and the directory layout under it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/base/path.hpp"
#include "installer/api/abi_v2.hpp"
#include "installer/api/forward_progress.hpp"
#include "installer/runner/os_utils.hpp"

namespace velq_install_runner::path_location {

namespace fp = velq_install_api::forward_progress;

// An opam switch prefix, or an explicit staging directory.
struct Staging_from_switch {
  std::string path;
};
struct Staging_from_dir {
  std::string path;
};
using staging_files_source_t = std::variant<Staging_from_switch, Staging_from_dir>;

struct Static_from_switch {
  std::string path;
};
struct Static_from_dir {
  std::string path;
};
using static_files_source_t = std::variant<Static_from_switch, Static_from_dir>;

// Files shared by every ABI ("generic"), or those of one ABI (its canonical
// name).
struct Abi_generic {};
struct Abi_specific {
  velq_install_api::Abi_v2 abi;
};
using abi_selector = std::variant<Abi_generic, Abi_specific>;

std::string show_abi_selector(const abi_selector& selector);
std::string pp_abi_selector(const abi_selector& selector);

// Gives a directory; called only when neither option is given.
using Default_dir = std::function<std::string()>;

// Exactly one of "--opam-context" and "--staging-files", else the default
// when there is one; otherwise reported through runner_fatal_log and Stop
// Exit_unrecoverable_failure.
fp::t<staging_files_source_t> staging_files_source(const Default_dir& default_dir,
                                                   const std::optional<std::string>& opam_context,
                                                   const std::optional<std::string>& staging_files,
                                                   base::PathStyle style = base::host_style);

// The same with "--static-files".
fp::t<static_files_source_t> static_files_source(const Default_dir& default_dir,
                                                 const std::optional<std::string>& opam_context,
                                                 const std::optional<std::string>& static_files,
                                                 base::PathStyle style = base::host_style);

std::string absdir_static_files(std::string_view component_name,
                                const static_files_source_t& source,
                                base::PathStyle style = base::host_style);

std::string absdir_staging_files(
    std::string_view component_name, const abi_selector& selector,
    const staging_files_source_t& source,
    os_utils::install_files_owner owner = os_utils::install_files_owner::Component_files,
    base::PathStyle style = base::host_style);

}  // namespace velq_install_runner::path_location
