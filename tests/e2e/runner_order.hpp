// The registry's order of the twelve components, as both runners list
// their commands: dependencies first for installation, dependants first for
// uninstallation, independent components in registration order.
#pragma once

#include <string>
#include <vector>

namespace runner_test {

inline const std::vector<std::string> install_order = {
    "staging-desktop-full", "staging-velqconfdir",  "staging-ocamlrun", "staging-opam32",
    "staging-opam64",       "staging-unixutils",    "staging-withvelq", "ocamlcompiler-common",
    "offline-unixutils",    "offline-desktop-full", "offline-opamshim", "ocamlcompiler-network"};

inline const std::vector<std::string> uninstall_order = {
    "ocamlcompiler-network", "offline-desktop-full", "ocamlcompiler-common", "staging-withvelq",
    "staging-unixutils",     "staging-opam64",       "staging-opam32",       "staging-ocamlrun",
    "staging-velqconfdir",   "staging-desktop-full", "offline-unixutils",    "offline-opamshim"};

// Each name with the prefix ("install-user-" and so on).
inline std::vector<std::string> with_prefix(const std::string& prefix,
                                            const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const auto& name : names) out.push_back(prefix + name);
  return out;
}

}  // namespace runner_test
