// with-velq: runs a command, or the tool it stands in for, inside the
// distribution's environment.
#include <cstdio>
#include <string>

#include "common/base/exit_codes.hpp"
#include "common/startup/startup.hpp"
#include "launcher/crossplat.hpp"
#include "launcher/with_velq.hpp"

int main(int argc, char** argv) {
  auto args = startup::start(argc, argv);
  startup::on_output_failure(exit_codes::launcher_error);
  startup::run_main([&]() -> int {
    const std::string crossplatfuncs = crossplat::crossplatfuncs();
    // The sequence ends the process itself once the child has run.
    auto result = with_velq::main_with_result(args, crossplatfuncs);
    std::fflush(stdout);
    std::fprintf(stderr, "FATAL: %s\n", result ? "" : result.error().message.c_str());
    return exit_codes::launcher_error;
  });
}
