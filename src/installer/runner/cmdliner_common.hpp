// The names of the options that locate an installation, shared by the
// runners' commands and the command lines they build for each other
// ("--" followed by the name).
#pragma once

#include <string_view>

namespace velq_install_runner::cmdliner_common {

inline constexpr std::string_view prefix_arg = "prefix";
inline constexpr std::string_view staging_files_arg = "staging-files";
inline constexpr std::string_view static_files_arg = "static-files";
inline constexpr std::string_view opam_context_arg = "opam-context";

}  // namespace velq_install_runner::cmdliner_common
