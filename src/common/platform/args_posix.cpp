// POSIX hands the arguments over as bytes; they are taken as they are.
#include "common/platform/args.hpp"

namespace platform {

std::vector<std::string> program_args(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc && argv[i] != nullptr; ++i) args.emplace_back(argv[i]);
  return args;
}

}  // namespace platform
