// The runtime context library as the programs reach it: the installation
// context, the opam context and system configuration, the system
// initialisation, and the parsers of the environment variables they read.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "common/base/result.hpp"
#include "runtime/lib/init_system.hpp"
#include "runtime/lib/opam_context.hpp"
#include "runtime/lib/system_config.hpp"
#include "runtime/lib/velq_config.hpp"
#include "runtime/lib/velq_context.hpp"

namespace velq_runtimelib {

namespace result_operators {
// Runs the next fallible step on the value of a success; passes an error on.
// Call them qualified: std::bind is found by argument lookup too.
template <class T, class F>
auto bind(const base::Result<T>& result, F&& next) -> decltype(next(*result)) {
  if (!result) return std::unexpected(result.error());
  return std::forward<F>(next)(*result);
}
// Transforms the value of a success.
template <class T, class F>
auto map(const base::Result<T>& result, F&& transform)
    -> base::Result<std::decay_t<decltype(transform(*result))>> {
  if (!result) return std::unexpected(result.error());
  return std::forward<F>(transform)(*result);
}
}  // namespace result_operators

// An integer in OCaml's syntax: optional sign, decimal or 0x/0o/0b digits,
// underscores after the first digit. Otherwise, or out of range, the error
// "could not parse int value from <the text quoted>".
base::Result<std::int64_t> int_parser(std::string_view text);

inline constexpr std::string_view version = velq_config::version;

using velq_context::association_list_of_sexp;
using velq_context::association_list_of_sexp_lists;
using velq_context::get_msys2_dir;
using velq_context::get_msys2_dir_opt;
using velq_context::get_velqenv_opt;
using velq_context::get_velqhome_dir_opt;
using velq_context::get_velqhome_dir_or_default;
using velq_context::get_velqmode_or_default;
using velq_context::get_velqparenthomedir;
using velq_context::get_velqvars;
using velq_context::get_velqvars_opt;
using velq_context::get_velqversion_or_default;
using velq_context::get_vsstudio_dir_opt;
using velq_context::pp_velqmode;
using velq_context::program_path;
using velq_context::Velqmode;
using velq_context::Velqvars;

using opam_context::fpath_opt_parser;
using opam_context::get_msys2_create_opam_switch_options;
using opam_context::get_opam_root;
using opam_context::get_opam_switch_prefix;
using opam_context::SystemConfig;

using init_system::init_nativecode_system;

}  // namespace velq_runtimelib
