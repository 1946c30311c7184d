// velq-confdir: prints the machine-wide configuration directory, the
// ProgramData folder followed by "\OmbrixOCaml\conf". It reads no argument
// and does none of the common start-up of the other programs.
#include <cstdio>
#include <string>

#include "common/base/exit_codes.hpp"
#include "common/platform/known_folder.hpp"
#include "common/startup/startup.hpp"

int main() {
  // A caller that reads the path must not take a truncated one for an
  // answer: a failed write is an error, as a missing folder is.
  startup::on_output_failure(exit_codes::no_program_data);
  auto folder = platform::known_folder::program_data();
  if (!folder) {
    std::fprintf(stderr, "FATAL: Failed to find the Windows known folder ProgramData\n");
    startup::exit(exit_codes::no_program_data);
  }
  std::string line = *folder + "\\OmbrixOCaml\\conf\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  startup::exit(exit_codes::ok);
}
