/*
 * Connects the general initialisation to the launcher by supplying its options and two callbacks,
 * one that makes the working directory and one that unpacks the current version's scripts into it.
 */
#include "launcher/first_use.hpp"

#include "common/base/path.hpp"
#include "common/platform/temp.hpp"
#include "runtime/c_abi/c_abi_target.hpp"
#include "runtime/embedded/velq_runtimescripts.hpp"
#include "runtime/lib/opam_context.hpp"
#include "runtime/lib/system_config.hpp"
#include "runtime/lib/velq_context.hpp"

namespace cmdline {

init_system::Init_options first_use_options(std::string_view built_os) {
  init_system::Init_options options;
  options.enable_imprecise_c99_float_ops = false;
  options.disable_sandboxing = built_os == "windows";
  options.delete_temp_dir = true;
  return options;
}

base::Result<void> init_nativecode_system_if_necessary() {
  auto version = VELQ_TRY(velq_context::get_velqversion_or_default());
  auto f_temp_dir = [] { return platform::temp::make_dir("velq-initsystem-wd-%s"); };
  // Holds the version by reference, so it must not run after this function has returned.
  // Extraction comes first because the configuration is created from the directory it fills.
  auto f_system_cfg = [&](const std::string& work_dir) -> base::Result<init_system::SystemConfig> {
    const std::string scripts_dir = base::path::join(work_dir, "scripts");
    VELQ_CHECK(velq_runtimescripts::extract_velq_scripts(version, scripts_dir));
    return init_system::SystemConfig::create(scripts_dir);
  };
  auto code = VELQ_TRY(init_system::init_nativecode_system(
      first_use_options(velq_c_probe::c_abi::probed::os), f_temp_dir, f_system_cfg));
  // An error from the initialisation has already been returned above with its own message; this
  // handles a run that gave a non-zero code.
  if (code != 0) return base::fail("Program interrupted");
  return {};
}

}  // namespace cmdline
