// The staged interpreter of the fixture archives where the system's ocamlrun
// cannot run (Windows): it records what the real interpreter with the
// fixture's recorder records (tests/fixtures/package/recorder.ml), its own
// command line as the system split it and its environment, into the file
// named by PACKAGE_TEST_RECORD, writes PACKAGE_TEST_OUTPUT_BYTES bytes to
// standard output, then ends with the exit code in PACKAGE_TEST_END (0 when
// unset or empty). Like the real interpreter it ends with 127 when the
// bytecode file it is given does not exist, before running anything.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "common/platform/args.hpp"
#include "common/platform/env.hpp"
#include "common/platform/files.hpp"
#include "common/startup/startup.hpp"
#include "stand_in_support.hpp"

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
  if (args.size() > 1 && !platform::files::is_regular(args[1]).value_or(false)) {
    std::fprintf(stderr, "cannot find file '%s'\n", args[1].c_str());
    startup::exit(127);
  }
  std::string record;
  for (const auto& arg : args) record += "arg " + hex(arg) + "\n";
  const base::EnvMap env = platform::env::snapshot();
  for (const auto& [name, value] : env.entries()) record += "env " + hex(name + "=" + value) + "\n";
  const auto file = platform::env::get("PACKAGE_TEST_RECORD");
  if (!file) stand_in::fail("PACKAGE_TEST_RECORD is not set");
  stand_in::must(platform::files::write_atomic(*file, record));

  const std::string bytes = platform::env::get("PACKAGE_TEST_OUTPUT_BYTES").value_or("");
  long long left = 0;
  std::from_chars(bytes.data(), bytes.data() + bytes.size(), left);
  const std::string block(65536, 'x');
  for (; left > 0; left -= static_cast<long long>(block.size()))
    std::fwrite(block.data(), 1, std::min<std::size_t>(block.size(), left), stdout);

  const std::string end = platform::env::get("PACKAGE_TEST_END").value_or("");
  int code = 0;
  if (!end.empty() && std::from_chars(end.data(), end.data() + end.size(), code).ec != std::errc())
    code = stand_in::setup_fault;
  startup::exit(code);
}
