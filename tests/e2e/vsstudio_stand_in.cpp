// A compiled stand-in for the programs that cache-vsstudio.bat looks for and
// starts, for its program tests under wine (whose where.exe finds nothing
// and whose powershell.exe runs nothing). What it does depends on the name
// it is installed under:
//
//   where[.exe]        where.exe: "where [/q] NAME" prints the path of every
//                      NAME in a directory of PATH, in PATH order (nothing
//                      with /q); ends with 0 when there is one, else 1.
//   any other name     a PowerShell (pwsh.exe, powershell.exe): appends its
//                      own path and "[A]..." to the file $VSSTUDIO_TEST_RECORD;
//                      "-NoLogo -Help" prints a usage line and ends with 0,
//                      or with 1 when a file named like the program with
//                      ".broken" added exists; any other call ends with
//                      $VSSTUDIO_TEST_END (0 when unset).
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/path.hpp"
#include "common/base/path_list.hpp"
#include "common/base/strings.hpp"
#include "common/platform/env.hpp"
#include "common/platform/files.hpp"
#include "stand_in_support.hpp"

namespace {

namespace path = base::path;

using stand_in::fail;
using stand_in::must;

int act_as_where(const std::vector<std::string>& args) {
  const bool quiet = !args.empty() && base::ascii_lowercase(args[0]) == "/q";
  if (args.size() != (quiet ? 2u : 1u)) fail("usage: where [/q] NAME");
  const std::string& name = args.back();
  bool found = false;
  for (const auto& dir : base::split_path_list(platform::env::get("PATH").value_or(""))) {
    if (dir.empty()) continue;
    const std::string candidate = path::join(dir, name);
    if (!must(platform::files::is_regular(candidate))) continue;
    found = true;
    if (!quiet) std::cout << candidate << '\n';
  }
  if (!found && !quiet) std::cerr << "INFO: Could not find files for the given pattern(s).\n";
  return found ? 0 : 1;
}

void record(const std::string& self, const std::vector<std::string>& args) {
  auto file = platform::env::get("VSSTUDIO_TEST_RECORD");
  if (!file || file->empty()) fail("VSSTUDIO_TEST_RECORD is not set");
  stand_in::append_line(*file, self, args);
}

int act_as_powershell(const std::string& self, const std::vector<std::string>& args) {
  record(self, args);
  if (args == std::vector<std::string>{"-NoLogo", "-Help"}) {
    if (must(platform::files::exists(self + ".broken"))) return 1;
    std::cout << "usage: " << path::basename(self) << " [-File FILE [ARGS...]]\n";
    return 0;
  }
  return stand_in::exit_code_from("VSSTUDIO_TEST_END", 0);
}

int stand_in_main(const std::vector<std::string>& argv) {
  if (argv.empty()) fail("no program name");
  const std::string role = stand_in::role_of(argv[0]);
  const std::vector<std::string> args(argv.begin() + 1, argv.end());
  if (role == "where") return act_as_where(args);
  return act_as_powershell(argv[0], args);
}

}  // namespace

int main(int argc, char** argv) { stand_in::run(argc, argv, stand_in_main); }
