// The build-time constants of the runtime side: the distribution version, the
// pinned commit of the central opam repository and the OCaml system name.
#pragma once

#include <string_view>

#include "runtime/c_abi/c_abi_target.hpp"
#include "runtime/lib/velq_config_values.hpp"

namespace velq_config {

namespace detail {
constexpr bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
// The build values may carry stray white space from the build settings.
constexpr std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}
constexpr std::string_view ocaml_system_of(std::string_view os) {
  if (os == "windows") return "win64";
  if (os == "darwin") return "macosx";
  if (os == "android") return "linux";
  return os;
}
}  // namespace detail

inline constexpr std::string_view version = detail::trimmed(VELQ_CONFIG_VERSION);
inline constexpr std::string_view ocaml_opam_repository_gitref =
    detail::trimmed(VELQ_CONFIG_OPAM_REPOSITORY_GITREF);
// OCaml's name of the system this program was built for ("win64" on 64-bit
// Windows, "macosx", "linux").
inline constexpr std::string_view ocaml_system =
    detail::ocaml_system_of(velq_c_probe::c_abi::probed::os);
// The host of the central opam repository new opam roots are created from.
inline constexpr std::string_view ocaml_opam_repository_host =
    detail::trimmed(VELQ_CONFIG_OPAM_REPOSITORY_HOST);

}  // namespace velq_config
