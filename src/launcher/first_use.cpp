#include "launcher/first_use.hpp"

#include "base/path.hpp"
#include "c_abi/c_abi_target.hpp"
#include "launcher/temp_dir.hpp"
#include "runtime/lib/opam_context.hpp"
#include "runtime/lib/system_config.hpp"
#include "runtime/lib/velq_context.hpp"
#include "runtime/scripts/velq_runtimescripts.hpp"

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
  // The working directory is made when a step first needs the system
  // configuration: on a system that is already initialised no directory is
  // made and removed on every tool start.
  with_velq::Owned_temp_dir work_dir("velq-initsystem-wd-%s");
  auto f_system_cfg = [&](const std::string&) -> base::Result<init_system::SystemConfig> {
    const std::string scripts_dir = base::path::join(VELQ_TRY(work_dir.make()), "scripts");
    VELQ_CHECK(velq_runtimescripts::extract_velq_scripts(version, scripts_dir));
    return init_system::SystemConfig::create(scripts_dir);
  };
  // The system configuration is computed at most once, so the directory is
  // made at most once; the name given here is never used.
  init_system::Lazy_system_cfg system_cfg(f_system_cfg, std::string());
  auto code = VELQ_TRY(
      init_system::init_nativecode_system_helper(first_use_options(velq_c_probe::c_abi::probed::os),
                                                 system_cfg, opam_context::process_opam_context()));
  if (code != 0) return base::fail("Program interrupted");
  return {};
}

}  // namespace cmdline
