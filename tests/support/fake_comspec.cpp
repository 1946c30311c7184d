// A stand-in for the Windows command processor in the removal tests, built
// for both flavours. Called as "<it> /c <batch file>", it checks the batch
// file's exact bytes and then takes the next step of a plan. Its working
// files lie in the directory that VELQ_FAKE_COMSPEC_DIR names:
//   expected  the batch file's expected content
//   plan      one step a line; the last one repeats:
//               print   reports files in use (CRLF line end), ends with 0
//               fail    prints "Access is denied.", ends with 2
//               keep    ends with 0 silently without removing anything
//               remove  removes the path in "target" and ends with 0
//   target    the path that "remove" removes
//   count     gets one line per run
#include <iostream>
#include <string>
#include <vector>

#include "common/base/path.hpp"
#include "common/base/strings.hpp"
#include "common/platform/args.hpp"
#include "common/platform/env.hpp"
#include "common/platform/files.hpp"
#include "common/startup/startup.hpp"

namespace {

std::string read_or_empty(const std::string& path) {
  auto text = platform::files::read(path);
  return text ? *text : std::string();
}

int fake_main(const std::vector<std::string>& args) {
  const auto dir = platform::env::get("VELQ_FAKE_COMSPEC_DIR");
  if (!dir) {
    std::cout << "VELQ_FAKE_COMSPEC_DIR is not set\n";
    return 96;
  }
  const auto at = [&](std::string_view name) { return base::path::join(*dir, name); };
  const std::string count = read_or_empty(at("count")) + "run\n";
  if (!platform::files::write_atomic(at("count"), count)) return 95;
  if (args.size() != 3 || args[1] != "/c") {
    std::cout << "bad arguments\n";
    return 97;
  }
  if (read_or_empty(args[2]) != read_or_empty(at("expected"))) {
    std::cout << "unexpected batch file content\n";
    return 98;
  }
  std::vector<std::string> plan = base::split(base::trim(read_or_empty(at("plan"))), "\n");
  const std::size_t runs = base::split(count, "\n").size() - 1;
  const std::string step = runs <= plan.size() ? plan[runs - 1] : plan.back();
  if (step == "print") {
    // A text-mode stream on Windows writes "\n" as CRLF already.
    const char* eol = base::host_style == base::PathStyle::windows ? "\n" : "\r\n";
    std::cout << "The process cannot access the file because it is being used by another "
                 "process."
              << eol;
  } else if (step == "fail") {
    std::cout << "Access is denied.\n";
    return 2;
  } else if (step == "remove") {
    if (!platform::files::remove_tree(base::trim(read_or_empty(at("target"))))) return 94;
  } else if (step != "keep") {
    std::cout << "unknown step " << step << "\n";
    return 93;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  startup::run_main([&] { return fake_main(platform::program_args(argc, argv)); });
}
