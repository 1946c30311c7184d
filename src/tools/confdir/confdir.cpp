// velq-confdir: prints the machine-wide configuration directory, the
// ProgramData folder followed by "\OmbrixOCaml\conf". It reads no argument
// and does none of the common start-up of the other programs.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/base/exit_codes.hpp"
#include "common/platform/known_folder.hpp"
#include "common/startup/startup.hpp"

namespace {

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "FATAL: %s\n", message.c_str());
  startup::exit(exit_codes::no_program_data);
}

}  // namespace

int main() {
  auto folder = platform::known_folder::program_data();
  if (!folder) fatal("Failed to find the Windows known folder ProgramData");

  std::string line = *folder + "\\OmbrixOCaml\\conf\n";
  // A caller that reads the path must not take a truncated one for an
  // answer: a failed write is an error, as a missing folder is.
  errno = 0;
  bool written = std::fwrite(line.data(), 1, line.size(), stdout) == line.size();
  if (std::fflush(stdout) != 0 || !written) {
    int err = errno;
    fatal(std::string("Failed to write the configuration directory to standard output: ") +
          (err != 0 ? std::strerror(err) : "write error"));
  }
  startup::exit(exit_codes::ok);
}
