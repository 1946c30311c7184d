// A child program for the platform tests: it reports what it was given, one
// item a line in OCaml's escaped form (so that line breaks and non-ASCII
// bytes inside an item survive any text-mode translation), or does one thing
// the tests look at from outside.
//
//   args A...        each argument after "args"
//   exit N           ends with exit code N
//   env NAME...      each variable's value, or "unset"
//   env-to FILE NAME...  the same report, written to FILE (for a parent whose
//                    standard output the child inherits)
//   read FILE        the file's content, on standard output
//   echo-stdin       standard input back, on standard output and standard error
//   temp-dir [DIR]   makes a temporary directory (with a file inside) in DIR or
//                    the default directory, prints its path as it is, and ends
//   temp-dir-cd [DIR]  the same, and makes it the current directory
//   exec PROGRAM A...  replaces itself with PROGRAM A...
//   is-terminal      whether each standard stream is a terminal
//   console-cp       (Windows) the console output code page, before and after
//                    switching to UTF-8 output
#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "common/base/ocaml_escape.hpp"
#include "common/base/path.hpp"
#include "common/platform/args.hpp"
#include "common/platform/console.hpp"
#include "common/platform/env.hpp"
#include "common/platform/files.hpp"
#include "common/platform/process.hpp"
#include "common/platform/temp.hpp"
#include "common/platform/terminal.hpp"
#include "common/startup/startup.hpp"

namespace {

void line(std::string_view text) { std::cout << base::ocaml_quoted(text) << '\n'; }

std::string env_report(const std::vector<std::string>& names) {
  std::string report;
  for (const auto& name : names) {
    auto value = platform::env::get(name);
    report += (value ? base::ocaml_quoted(*value) : std::string("unset")) + "\n";
  }
  return report;
}

[[noreturn]] void fail(std::string_view message) {
  std::cerr << "test_child: " << message << '\n';
  startup::exit(125);
}

int child_main(const std::vector<std::string>& args) {
  if (args.size() < 2) fail("no verb");
  const std::string& verb = args[1];
  const std::vector<std::string> rest(args.begin() + 2, args.end());
  if (verb == "args") {
    for (const auto& a : rest) line(a);
  } else if (verb == "exit" && rest.size() == 1) {
    return std::stoi(rest[0]);
  } else if (verb == "env") {
    std::cout << env_report(rest);
  } else if (verb == "env-to" && !rest.empty()) {
    auto written = platform::files::write_atomic(
        rest[0], env_report(std::vector<std::string>(rest.begin() + 1, rest.end())));
    if (!written) fail(written.error().message);
  } else if (verb == "read" && rest.size() == 1) {
    auto content = platform::files::read(rest[0]);
    if (!content) fail(content.error().message);
    line(*content);
  } else if (verb == "echo-stdin") {
    std::string in{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    std::cout << in;
    std::cerr << in;
  } else if ((verb == "temp-dir" || verb == "temp-dir-cd") && rest.size() <= 1) {
    std::optional<std::string_view> where;
    if (!rest.empty()) where = rest[0];
    auto dir = platform::temp::make_dir("child-%s", where);
    if (!dir) fail(dir.error().message);
    auto written = platform::files::write_atomic(base::path::join(*dir, "inside.txt"), "x");
    if (!written) fail(written.error().message);
    if (verb == "temp-dir-cd") {
      auto entered = platform::files::set_current_dir(*dir);
      if (!entered) fail(entered.error().message);
    }
    std::cout << *dir << '\n';
  } else if (verb == "exec" && !rest.empty()) {
    fail(platform::process::exec_replace(rest).message);
  } else if (verb == "is-terminal") {
    using platform::terminal::Stream;
    for (Stream s : {Stream::in, Stream::out, Stream::err})
      std::cout << (platform::terminal::is_terminal(s) ? "yes" : "no") << '\n';
#ifdef _WIN32
  } else if (verb == "console-cp") {
    std::cout << GetConsoleOutputCP() << '\n';
    platform::console::use_utf8_output();
    std::cout << GetConsoleOutputCP() << '\n';
#endif
  } else {
    fail("unknown verb " + verb);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(true);
  startup::run_main([&] { return child_main(platform::program_args(argc, argv)); });
}
