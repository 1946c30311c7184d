// watchrelay: takes a file-watcher command line, reports what it understood
// on standard error and hands over to inotify-win's inotifywait.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/platform/env.hpp"
#include "common/platform/exec.hpp"
#include "common/startup/startup.hpp"
#include "tools/watchrelay/report.hpp"
#include "tools/watchrelay/watchrelay.hpp"

namespace {

void put(const std::string& text, std::FILE* stream) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

int relay(const std::vector<std::string>& argv) {
  watchrelay::Args args;
  const auto parsed = watchrelay::parse_command_line(argv, args);
  if (parsed.status == watchrelay::arg::Status::help) {
    put(parsed.message, stdout);
    return watchrelay::arg::exit_help;
  }
  if (parsed.status == watchrelay::arg::Status::bad) {
    put(parsed.message, stderr);
    return watchrelay::arg::exit_bad;
  }

  const auto location = watchrelay::locate_inotifywait(platform::env::get("OmbrixOCamlHome"));
  put(watchrelay::args_report(args), stderr);
  const auto inotifywait = watchrelay::inotifywait_argv(args, location);
  put(watchrelay::location_report(location), stderr);
  put(watchrelay::argv_report(inotifywait), stderr);
  std::fflush(stderr);

  using platform::exec::Lookup;
  const auto ended = platform::exec::exec(
      inotifywait, location.search_path ? Lookup::search_path : Lookup::as_given);
  if (ended) return *ended;
  // The failure escapes as the exception the C runtime binding raises; the
  // common start-up prints it and ends with exit code 2.
  throw std::runtime_error(watchrelay::unix_error(ended.error().code_name, ended.error().code,
                                                  location.search_path ? "execvp" : "execv",
                                                  location.program));
}

}  // namespace

int main(int argc, char** argv) {
  const auto args = startup::start(argc, argv);
  startup::on_output_failure(watchrelay::arg::exit_bad);
  startup::run_main([&] { return relay(args); });
}
