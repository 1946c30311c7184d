// The program entry of package-setup and package-uninstall: the same
// program, built once for each direction (VELQ_PACKAGE_DIRECTION names the
// phase: Install_phase or Uninstall_phase).
#include "common/base/exit_codes.hpp"
#include "common/startup/startup.hpp"
#include "installer/console-entry/velq_package_console_entry.hpp"

int main(int argc, char** argv) {
  const auto args = startup::start(argc, argv);
  startup::run_main([&] {
    velq_package_console_entry::entry(args,
                                      velq_package_console_entry::phase::VELQ_PACKAGE_DIRECTION,
                                      velq_install_api::Abi_v2::Windows_x86_64);
    return exit_codes::ok;
  });
}
