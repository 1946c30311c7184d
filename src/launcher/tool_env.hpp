// The findlib and runtime-library variables of the tool behind a shim: the
// relocatable precompiled tree for bytecode tools, the install-time findlib
// configuration for native tools. While an opam switch is active only
// OCAMLLIB is set.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/base/path.hpp"
#include "common/base/result.hpp"
#include "launcher/env_access.hpp"

namespace cmdline {

using with_velq::Env;
using with_velq::process_env;

// The paths a tool at T is given (D1 holds T, D2 is its parent, D3 D2's).
struct Tool_paths {
  std::string ocamllib;             // D3/desktop/bc/lib/ocaml
  std::string ocamllib_stublibs;    // D3/desktop/bc/lib/ocaml/stublibs
  std::string stublibs;             // D3/desktop/bc/lib/stublibs
  std::string programs;             // D3/desktop/bc/usr/bin
  std::string precompiled_findlib;  // D3/usr/lib/findlib-precompiled.conf
  std::string enduser_findlib;      // D2/usr/lib/findlib-enduser.conf
};
Tool_paths tool_paths(std::string_view tool_path, base::PathStyle style = base::host_style);

// A mutation of a path-like variable: from its current value (empty when
// unset) and the directory, the new value.
using Pathlike_mutation =
    std::function<std::string(std::string_view current, std::string_view dir)>;
std::string prepend_mutation(std::string_view name, std::string_view current, std::string_view dir,
                             char sep);
std::string append_mutation(std::string_view name, std::string_view current, std::string_view dir,
                            char sep);

base::Result<void> when_dir_exists_mutate_pathlike_env(Env& env, std::string_view name,
                                                       const Pathlike_mutation& mutation,
                                                       std::string_view dir);
base::Result<void> when_dir_exists_prepend_pathlike_env(Env& env, std::string_view name,
                                                        std::string_view dir);
base::Result<void> when_dir_exists_append_pathlike_env(Env& env, std::string_view name,
                                                       std::string_view dir);
base::Result<void> when_path_exists_set_env(Env& env, std::string_view name, std::string_view path);

base::Result<void> set_precompiled_env(std::string_view tool_path, Env& env = process_env());
base::Result<void> set_enduser_env(std::string_view tool_path, Env& env = process_env());
base::Result<void> setup_bytecode_env(std::string_view tool_path, Env& env = process_env());
base::Result<void> setup_nativecode_env(std::string_view tool_path, Env& env = process_env());

}  // namespace cmdline
