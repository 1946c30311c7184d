// The staged interpreter of the fixture archives where the system's ocamlrun
// cannot run (Windows): it records what the real interpreter with the
// fixture's recorder records (tests/fixtures/package/recorder.ml), its own
// command line as the system split it and its environment, into the file
// named by PACKAGE_TEST_RECORD, then ends with the exit code in
// PACKAGE_TEST_END (0 when unset or empty).
#include <charconv>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "common/platform/args.hpp"
#include "common/platform/env.hpp"
#include "common/platform/files.hpp"
#include "common/startup/startup.hpp"

namespace {

std::string hex(std::string_view text) {
  std::string out;
  for (unsigned char c : text) out += fmt::format("{:02x}", c);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // Taken as the system gives them: no wildcard expansion, which would
  // change what the parent passed.
  const auto args = platform::program_args(argc, argv);
  std::string record;
  for (const auto& arg : args) record += "arg " + hex(arg) + "\n";
  const base::EnvMap env = platform::env::snapshot();
  for (const auto& [name, value] : env.entries())
    record += "env " + hex(name + "=" + value) + "\n";
  const auto file = platform::env::get("PACKAGE_TEST_RECORD");
  if (!file || !platform::files::write_atomic(*file, record)) startup::exit(125);

  const std::string end = platform::env::get("PACKAGE_TEST_END").value_or("");
  int code = 0;
  if (!end.empty() && std::from_chars(end.data(), end.data() + end.size(), code).ec != std::errc())
    code = 125;
  startup::exit(code);
}
