// The program entry of velq-install-admin-runner: registers the twelve
// components, then runs the administrator runner for 64-bit Windows.
#include "common/startup/startup.hpp"
#include "installer/components/distribution_components.hpp"
#include "installer/runner-programs/private_common_base.hpp"
#include "installer/runner-programs/velq_install_runner_admin.hpp"

int main(int argc, char** argv) {
  const auto args = startup::start(argc, argv);
  startup::run_main([&] {
    velq_components::register_distribution_components();
    velq_install_runner_admin::main(args, velq_install_api::Abi_v2::Windows_x86_64,
                                    private_common_base::Version::version);
    return 0;
  });
}
