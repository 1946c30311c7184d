// The `init` command of velq: makes sure the user's system is initialised,
// then creates or updates the project's local opam switch (`_opam`) with the
// embedded switch script, working in a private temporary directory.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/path.hpp"
#include "common/base/result.hpp"
#include "common/cli/cli.hpp"
#include "runtime/lib/system_config.hpp"

namespace cmd_init {

cli::Term<bool> system_only_t();
cli::Term<bool> enable_imprecise_c99_float_ops_t();
cli::Term<bool> disable_sandboxing_t();
cli::Term<bool> non_system_compiler_t();

// The switch script, relative to the extracted scripts directory.
inline constexpr std::string_view switch_script = "vendor/pkgrt/src/unix/create-opam-switch.sh";

// The switch script's command line: the configuration's env.exe prefix,
// /bin/sh, the script and its options for the local directory.
std::vector<std::string> create_local_switch_command(
    const opam_context::SystemConfig& config, std::string_view ocaml_home,
    std::string_view scripts_dir, bool yes, bool non_system_compiler, std::string_view local_dir,
    std::string_view opam_root, base::PathStyle style = base::host_style);

// Runs the switch script for the local directory: 0, 128 + n when the script
// died from signal n, or an error (among them a non-zero exit status).
base::Result<int> create_local_switch(const opam_context::SystemConfig& config,
                                      std::string_view ocaml_home, std::string_view scripts_dir,
                                      bool yes, bool non_system_compiler,
                                      std::string_view local_dir);

// The whole command. When the system initialisation or the switch script
// was ended by a signal, the process ends here with 128 + n.
base::Result<void> run(const std::function<base::Result<void>()>& setup,
                       const std::optional<std::string>& local_dir, bool yes,
                       bool non_system_compiler, bool system, bool enable_imprecise_c99_float_ops,
                       bool disable_sandboxing);

}  // namespace cmd_init
