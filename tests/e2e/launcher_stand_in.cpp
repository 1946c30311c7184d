// A compiled stand-in for the programs around with-velq in its program tests,
// for hosts that cannot run the shell-script stand-ins (Windows). What it
// does depends on the name it is installed under, as the scripts do:
//
//   env[.exe]   MSYS2's env: appends "env [A]..." to env.log, then runs its
//               arguments and ends as they end (prints the environment when
//               there are none). An argument containing $LAUNCHER_TEST_ENV_SKIP
//               makes it end with 0 instead.
//   dash[.exe]  MSYS2's dash running the compiler detection script: appends
//               "dash [A]..." to dash.log and its environment to dash.env,
//               then writes the file $LAUNCHER_TEST_DETECTED (the empty list
//               when unset) where the script's autodetect_compiler call would,
//               unless $LAUNCHER_TEST_DASH_END names another exit code.
//   any other   the real program behind a shim: appends its first argument
//               and "[A]..." to tool.log, its environment to tool.env, and
//               ends with $LAUNCHER_TEST_TOOL_END (0 when unset).
//
// The records go to the directory $LAUNCHER_TEST_RECORD. Exit codes are
// numbers only: signals are for the shell stand-ins on POSIX.
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/path.hpp"
#include "common/base/strings.hpp"
#include "common/platform/env.hpp"
#include "common/platform/files.hpp"
#include "common/platform/process.hpp"
#include "common/startup/startup.hpp"
#include "stand_in_support.hpp"

namespace {

namespace path = base::path;

using stand_in::exit_code_from;
using stand_in::fail;
using stand_in::must;

std::string record_file(std::string_view name) {
  auto dir = platform::env::get("LAUNCHER_TEST_RECORD");
  if (!dir || dir->empty()) fail("LAUNCHER_TEST_RECORD is not set");
  return path::join(*dir, name);
}

void append_line(std::string_view name, std::string_view who,
                 const std::vector<std::string>& args) {
  stand_in::append_line(record_file(name), who, args);
}

std::string environment_text() {
  const base::EnvMap env = platform::env::snapshot();
  std::string text;
  for (const auto& [name, value] : env.entries()) text += name + "=" + value + "\n";
  return text;
}

void record_environment(std::string_view name) {
  must(platform::files::write_atomic(record_file(name), environment_text()));
}

int act_as_env(const std::vector<std::string>& args) {
  append_line("env.log", "env", args);
  if (auto skip = platform::env::get("LAUNCHER_TEST_ENV_SKIP"); skip && !skip->empty())
    for (const auto& arg : args)
      if (arg.find(*skip) != std::string::npos) return 0;
  if (args.empty()) {
    std::cout << environment_text();
    return 0;
  }
  auto run = platform::process::run(args);
  if (auto* failed = std::get_if<platform::process::Could_not_start>(&run.outcome)) {
    std::cerr << "env: " << failed->reason << '\n';
    return 127;
  }
  return *platform::process::exit_code_of(run.outcome);
}

// The output path of the script's last line, autodetect_compiler --sexp 'PATH'
// (the path in single quotes, a quote inside written '\'').
std::string detection_output(const std::string& script) {
  constexpr std::string_view call = "autodetect_compiler --sexp '";
  std::string found;
  for (const auto& line : base::split(must(platform::files::read(script)), "\n")) {
    std::string_view l = line;
    if (l.ends_with('\r')) l.remove_suffix(1);
    if (l.starts_with(call) && l.ends_with('\'') && l.size() > call.size())
      found = base::replace_all(l.substr(call.size(), l.size() - call.size() - 1), R"('\'')", "'");
  }
  if (found.empty()) {
    std::cerr << "dash stand-in: no autodetect_compiler call in " << script << '\n';
    startup::exit(99);
  }
  return found;
}

int act_as_dash(const std::vector<std::string>& args) {
  append_line("dash.log", "dash", args);
  record_environment("dash.env");
  if (args.empty()) fail("dash: no script");
  const std::string out = detection_output(args.back());
  if (int end = exit_code_from("LAUNCHER_TEST_DASH_END", 0); end != 0) return end;
  std::string detected = "()";
  if (auto file = platform::env::get("LAUNCHER_TEST_DETECTED"); file && !file->empty())
    detected = must(platform::files::read(*file));
  must(platform::files::write_atomic(out, detected));
  return 0;
}

int act_as_tool(const std::string& invoked, const std::vector<std::string>& args) {
  append_line("tool.log", invoked, args);
  record_environment("tool.env");
  return exit_code_from("LAUNCHER_TEST_TOOL_END", 0);
}

int stand_in_main(const std::vector<std::string>& argv) {
  if (argv.empty()) fail("no program name");
  const std::string role = stand_in::role_of(argv[0]);
  const std::vector<std::string> args(argv.begin() + 1, argv.end());
  if (role == "env") return act_as_env(args);
  if (role == "dash") return act_as_dash(args);
  return act_as_tool(argv[0], args);
}

}  // namespace

int main(int argc, char** argv) { stand_in::run(argc, argv, stand_in_main); }
