/*
 * Builds the files a staged-program test needs and reads back what those programs recorded.
 * Staging the interpreter also fills its library directory, which the recorder's bytecode depends
 * on when it runs, so on POSIX both must be staged before a program is started. Helper commands go
 * through one runner that turns a nonzero exit into an exception, so a failed compile stops the
 * test at its cause.
 */
#include "staged_program_fixture.hpp"

#include <stdexcept>

#include "common/base/strings.hpp"
#include "common/platform/exe_lookup.hpp"
#include "common/platform/files.hpp"
#include "test_support.hpp"

namespace staged_program_fixture {
namespace {

namespace path = base::path;

using test_support::copy_file;
using test_support::must;

// Decodes two digits per byte, so "6162" becomes "ab". A leftover odd digit at the end is dropped,
// and empty input gives an empty string.
std::string from_hex(std::string_view hex) {
  std::string text;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    text.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return text;
}

std::string run_for_output(const std::vector<std::string>& argv,
                           const std::optional<std::string>& cwd = std::nullopt) {
  test_support::Run_options options;
  options.cwd = cwd;
  options.env = test_support::machine_env();
  const auto run = test_support::run_program(argv, options);
  if (run.exit_code != 0)
    throw std::runtime_error(base::join(argv, " ") + " failed: " + run.out + run.err);
  return run.out;
}

std::string system_stdlib() { return base::trim(run_for_output({"ocamlc", "-where"})); }

}  // namespace

bool Name_less::operator()(const std::string& a, const std::string& b) const {
  // Folding both sides makes "Path" and "PATH" equivalent keys, so a lookup in Record::env finds
  // either spelling.
  if (windows) return base::ascii_uppercase(a) < base::ascii_uppercase(b);
  return a < b;
}

std::string text_output(std::string_view text) {
  if (!windows) return std::string(text);
  return base::replace_all(text, "\n", "\r\n");
}

void stage_interpreter(const std::string& interpreter, const std::string& lib_ocaml) {
  const std::string stublibs = path::join(lib_ocaml, "stublibs");
  must(platform::files::make_dirs(stublibs), "stublibs");
  if (windows) {
    copy_file(VELQ_PACKAGE_INTERPRETER_STAND_IN, interpreter, 0755);
    return;
  }
  const auto ocamlrun = platform::find_executable("ocamlrun");
  if (!ocamlrun) throw std::runtime_error("ocamlrun is not on PATH");
  copy_file(*ocamlrun, interpreter, 0755);
  // The recorder uses the Unix library: its stubs come from the same
  // installation as the interpreter.
  copy_file(path::join(path::join(system_stdlib(), "stublibs"), "dllunix.so"),
            path::join(stublibs, "dllunix.so"), 0755);
  // ocamlrun searches the directories listed in ld.conf for stub libraries, so this line must name
  // the staged directory that received dllunix.so.
  test_support::write_file(path::join(lib_ocaml, "ld.conf"), stublibs + "\n");
}

void stage_recorder(const std::string& work_dir, const std::vector<std::string>& programs) {
  if (windows) {
    for (const std::string& program : programs)
      test_support::write_file(program, "the stand-in interpreter does not read this\n");
    return;
  }
  must(platform::files::make_dirs(work_dir), "recorder build directory");
  const std::string source = path::join(work_dir, "recorder.ml");
  const std::string bc = path::join(work_dir, "recorder.bc");
  copy_file(std::string(VELQ_TEST_SOURCE_DIR) + "/tests/fixtures/package/recorder.ml", source,
            0644);
  // Without -custom the bytecode does not contain the Unix stubs; it loads dllunix.so at startup,
  // which is why stage_interpreter copies that library.
  run_for_output({"ocamlc", "-I", "+unix", "-o", bc, "unix.cma", source}, work_dir);
  for (const std::string& program : programs) copy_file(bc, program, 0755);
}

std::optional<Record> read_record(const std::string& file) {
  if (!must(platform::files::exists(file), "record")) return std::nullopt;
  Record record;
  for (const std::string& line : base::split(test_support::read_file(file), "\n")) {
    if (line.starts_with("arg ")) record.argv.push_back(from_hex(line.substr(4)));
    if (!line.starts_with("env ")) continue;
    const std::string entry = from_hex(line.substr(4));
    const auto eq = entry.find('=');
    // Only the first '=' separates, so "A=b=c" stores "b=c" under "A". An entry without '='
    // becomes a name with an empty value, and a repeated name keeps its last value.
    record.env[entry.substr(0, eq)] = eq == std::string::npos ? "" : entry.substr(eq + 1);
  }
  return record;
}

}  // namespace staged_program_fixture
