// start_timer: times process starts for the benchmarks. It runs each of its
// commands in turn, round after round, so that a change in the machine's
// load falls on all of them alike, and writes one line per run to OUTPUT:
// the command's number (from 0) and its wall-clock time in milliseconds.
//
//   start_timer OUTPUT ROUNDS [NAME=VALUE]... -- COMMAND [ARG]... [-- COMMAND [ARG]...]...
//
// The NAME=VALUE pairs are set in the commands' environment: under wine a
// program started from Linux gets the prefix's own TEMP, LOCALAPPDATA and
// PATH whatever its caller's environment says, and only a Windows parent
// can hand its children others. A command that fails stops the timing.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/base/strings.hpp"
#include "common/platform/env.hpp"
#include "common/platform/files.hpp"
#include "common/platform/process.hpp"
#include "common/startup/startup.hpp"

namespace {

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "start_timer: %s\n", message.c_str());
  startup::exit(2);
}

int timer_main(const std::vector<std::string>& args) {
  if (args.size() < 5) fail("usage: start_timer OUTPUT ROUNDS [NAME=VALUE]... -- COMMAND...");
  const std::string& output = args[1];
  char* end = nullptr;
  const long rounds = std::strtol(args[2].c_str(), &end, 10);
  if (*end != '\0' || rounds < 1) fail("ROUNDS must be a positive number: " + args[2]);

  std::size_t i = 3;
  for (; i < args.size() && args[i] != "--"; ++i) {
    std::string name, value;
    if (!base::split_once(args[i], "=", name, value)) fail("not NAME=VALUE: " + args[i]);
    if (auto set = platform::env::set(name, value); !set) fail(set.error().message);
  }
  std::vector<std::vector<std::string>> commands;
  for (; i < args.size(); ++i) {
    if (args[i] == "--")
      commands.emplace_back();
    else
      commands.back().push_back(args[i]);
  }
  for (const auto& command : commands)
    if (command.empty()) fail("an empty command");

  std::string lines;
  for (long round = 0; round < rounds; ++round) {
    for (std::size_t c = 0; c < commands.size(); ++c) {
      const auto start = std::chrono::steady_clock::now();
      const auto run = platform::process::run(commands[c]);
      const std::chrono::duration<double, std::milli> took =
          std::chrono::steady_clock::now() - start;
      if (platform::process::exit_code_of(run.outcome) != 0)
        fail(fmt::format("command {} ({}) failed", c, commands[c][0]));
      lines += fmt::format("{} {:.3f}\n", c, took.count());
    }
  }
  if (auto written = platform::files::write_atomic(output, lines); !written)
    fail(written.error().message);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  startup::Options options;
  options.expand_wildcards = false;
  options.utf8_console = false;
  const auto args = startup::start(argc, argv, options);
  startup::run_main([&] { return timer_main(args); });
}
