// A compiled recording stand-in for inotifywait in watchrelay's program
// tests. It writes to the file $WATCHRELAY_TEST_RECORD its process id on the
// first line, then each of its arguments, argv[0] included, one a line in
// OCaml's quoted form (so that every byte shows); it prints one line on
// standard output and ends with $WATCHRELAY_TEST_END (0 when unset), after
// $WATCHRELAY_TEST_DELAY_MS milliseconds when that is set.
#include <chrono>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/base/ocaml_escape.hpp"
#include "common/platform/env.hpp"
#include "common/platform/files.hpp"
#include "common/platform/process.hpp"
#include "common/startup/startup.hpp"
#include "stand_in_support.hpp"

namespace {

using stand_in::exit_code_from;
using stand_in::fail;

int stand_in_main(const std::vector<std::string>& argv) {
  const auto record = platform::env::get("WATCHRELAY_TEST_RECORD");
  if (!record || record->empty()) fail("WATCHRELAY_TEST_RECORD is not set");
  std::this_thread::sleep_for(
      std::chrono::milliseconds(exit_code_from("WATCHRELAY_TEST_DELAY_MS", 0)));
  std::string text = std::to_string(platform::process::current_pid()) + "\n";
  for (const auto& arg : argv) text += base::ocaml_quoted(arg) + "\n";
  stand_in::must(platform::files::write_atomic(*record, text));
  std::cout << "inotifywait stand-in ran\n";
  return exit_code_from("WATCHRELAY_TEST_END", 0);
}

}  // namespace

int main(int argc, char** argv) {
  startup::Options options;
  options.expand_wildcards = false;
  options.utf8_console = false;
  const auto args = startup::start(argc, argv, options);
  startup::run_main([&] { return stand_in_main(args); });
}
