// env_runner: what the benchmarks put in place of MSYS2's env, which the
// launcher runs its tool through: it runs its arguments and ends as they end.
#include <cstdio>

#include "common/platform/process.hpp"
#include "common/startup/startup.hpp"

int main(int argc, char** argv) {
  startup::Options options;
  options.expand_wildcards = false;
  options.utf8_console = false;
  const auto args = startup::start(argc, argv, options);
  startup::run_main([&] {
    if (args.size() < 2) return 0;
    const auto run = platform::process::run({args.begin() + 1, args.end()});
    if (const auto* failed = std::get_if<platform::process::Could_not_start>(&run.outcome)) {
      std::fprintf(stderr, "env_runner: %s\n", failed->reason.c_str());
      return 127;
    }
    return *platform::process::exit_code_of(run.outcome);
  });
}
