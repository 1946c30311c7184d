/*
 * Gathers the settings that opam and OCaml setup needs into one SystemConfig: script versions,
 * target ABI, and the MSYS2, opam and OCaml locations. Each step that fails ends create() with its
 * error, so a caller never gets a half-filled config. The tools are looked for in the bin
 * directory under the velqhome directory.
 */
#include "runtime/lib/system_config.hpp"

#include "common/base/strings.hpp"
#include "common/platform/exe_lookup.hpp"
#include "common/platform/files.hpp"
#include "runtime/c_abi/c_abi.hpp"
#include "runtime/lib/velq_environment.hpp"

namespace opam_context {

using base::Result;

Result<std::optional<Ocaml_install>> locate_ocaml_install(velq_context::Context& context) {
  const auto style = context.host().style;
  auto home = VELQ_TRY(context.get_velqhome_dir_or_default());
  auto bin = base::path::join(home, "bin", style);
  // Having no ocamlc is a valid outcome, reported as success with an empty optional, so callers
  // must check for both an error and an absent install.
  if (!platform::find_executable_in_dir(bin, "ocamlc")) return std::optional<Ocaml_install>();
  auto parent = base::path::parent(bin, style);
  // A home that ends in usr is reported one level up: for /x/usr the compiler sits in /x/usr/bin
  // and the home becomes /x.
  if (base::path::basename(parent, style) == "usr") parent = base::path::parent(parent, style);
  return std::optional<Ocaml_install>(
      Ocaml_install{base::path::to_dir_path(parent, style), std::move(bin)});
}

Result<std::optional<std::string>> SystemConfig::find_ocaml_home(velq_context::Context& context) {
  auto install = VELQ_TRY(locate_ocaml_install(context));
  if (!install) return std::optional<std::string>();
  return std::optional<std::string>(install->home);
}

Result<SystemConfig> SystemConfig::create(std::string_view scripts_dir,
                                          velq_context::Context& context) {
  const auto style = context.host().style;
  namespace path = base::path;
  SystemConfig config;
  config.scripts_dir = std::string(scripts_dir);
  auto version_file =
      path::join(scripts_dir, path::to_native_separators(ocaml_version_file, style), style);
  // Trimmed because the file's text may end in a newline, which must not become part of the
  // version.
  config.ocaml_compiler_version = base::trim(VELQ_TRY(platform::files::read(version_file)));
  config.env_exe_wrapper = VELQ_TRY(velq_environment::env_exe_wrapper(context));
  config.target_abi = VELQ_TRY(velq_c_probe::c_abi::v3::get_abi_name());
  // MSYS2 is required only on targets whose scripts run in its shell; other
  // targets run them under their own /bin/sh and need no MSYS2 directory.
  if (velq_environment::msys2_flavour(config.target_abi))
    config.msys2_dir = VELQ_TRY(context.get_msys2_dir());
  else
    config.msys2_dir = VELQ_TRY(context.get_msys2_dir_opt());
  config.velqhome_dir = VELQ_TRY(context.get_velqhome_dir_or_default());
  auto bin = path::join(config.velqhome_dir, "bin", style);
  // opam is required, so its absence is an error here, unlike a missing ocamlc, which just leaves
  // ocaml_home empty.
  if (!platform::find_executable_in_dir(bin, "opam"))
    return base::failf("opam: no such command in {}", bin);
  config.opam_home = path::to_dir_path(path::parent(bin, style), style);
  config.ocaml_home = VELQ_TRY(find_ocaml_home(context));
  return config;
}

}  // namespace opam_context
