// with-velq: runs a command, or the tool it stands in for, inside the
// distribution's environment.
#include <cstdio>
#include <string>

#include "common/base/exit_codes.hpp"
#include "common/platform/termination.hpp"
#include "common/startup/startup.hpp"
#include "launcher/crossplat.hpp"
#include "launcher/with_velq.hpp"

int main(int argc, char** argv) {
  auto args = startup::start(argc, argv);
  startup::on_output_failure(exit_codes::launcher_error);
  // Whoever stops us (an editor, a CI step, a closed terminal) means the tool
  // we stand in for: a request to end goes on to the child we wait for, and
  // we end as it ends. The terminal's interrupt reaches the child by itself.
  platform::termination::defer(platform::termination::Requests::all_but_interrupt);
  startup::run_main([&]() -> int {
    const std::string crossplatfuncs = crossplat::crossplatfuncs();
    // The sequence ends the process itself once the child has run.
    auto result = with_velq::main_with_result(args, crossplatfuncs);
    std::fflush(stdout);
    std::fprintf(stderr, "FATAL: %s\n", result ? "" : result.error().message.c_str());
    return exit_codes::launcher_error;
  });
}
