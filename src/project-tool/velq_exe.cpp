// The program entry of velq: evaluates the command group against the command
// line and ends with the evaluation's exit code.
#include "common/base/exit_codes.hpp"
#include "common/cli/cli.hpp"
#include "common/log/log.hpp"
#include "common/startup/startup.hpp"
#include "project-tool/velq_exe_lib.hpp"

int main(int argc, char** argv) {
  auto args = startup::start(argc, argv);
  // A result that could not be written is a failed command, reported as the
  // command-line library reports one.
  startup::on_output_failure(exit_codes::cli_error, "velq: ");
  // Nothing is logged until a command's set-up chooses the level.
  logs::set_level(std::nullopt);
  startup::run_main([&] { return cli::eval(velq_exe_lib::main_cmd(), args); });
}
