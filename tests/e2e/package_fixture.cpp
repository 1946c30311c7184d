#include "package_fixture.hpp"

#include <stdexcept>

#include "common/base/path.hpp"
#include "common/base/strings.hpp"
#include "common/platform/exe_lookup.hpp"
#include "common/platform/files.hpp"

namespace package_test {
namespace {

namespace path = base::path;

using test_support::copy_file;
using test_support::must;

std::string native(std::string_view relative) { return path::to_native_separators(relative); }

std::string from_hex(std::string_view hex) {
  std::string text;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    text.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return text;
}

std::string run_for_output(const std::vector<std::string>& argv, const std::string& cwd) {
  test_support::Run_options options;
  options.cwd = cwd;
  const auto run = test_support::run_program(argv, options);
  if (run.exit_code != 0)
    throw std::runtime_error(base::join(argv, " ") + " failed: " + run.out + run.err);
  return run.out;
}

// The recorder compiled with the system's ocamlc into `dir`; the
// interpreter's stub libraries (the recorder uses the Unix library) are
// those of the same installation.
void build_recorder(const std::string& dir, const std::string& bc) {
  const std::string source = path::join(dir, "recorder.ml");
  copy_file(native(std::string(VELQ_TEST_SOURCE_DIR) + "/tests/fixtures/package/recorder.ml"),
            source, 0644);
  run_for_output({"ocamlc", "-I", "+unix", "-o", bc, "unix.cma", source}, dir);
}

std::string system_stdlib(const std::string& cwd) {
  return base::trim(run_for_output({"ocamlc", "-where"}, cwd));
}

}  // namespace

bool Name_less::operator()(const std::string& a, const std::string& b) const {
  if (windows) return base::ascii_uppercase(a) < base::ascii_uppercase(b);
  return a < b;
}

std::string text_output(std::string_view text) {
  if (!windows) return std::string(text);
  return base::replace_all(text, "\n", "\r\n");
}

Archive::Archive()
    : root(path::to_dir_path(dir / "archive")), env(test_support::isolated_env(dir / "home")) {
  test_support::write_file(root + ".archivetree", "");
  env.set("PACKAGE_TEST_RECORD", record_file());
  must(platform::files::make_dirs(stublibs()), "stublibs");
  if (windows) {
    copy_file(VELQ_PACKAGE_INTERPRETER_STAND_IN, interpreter(), 0755);
    test_support::write_file(package_program(), "the stand-in interpreter does not read this\n");
    return;
  }
  const auto ocamlrun = platform::find_executable("ocamlrun");
  if (!ocamlrun) throw std::runtime_error("ocamlrun is not on PATH");
  copy_file(*ocamlrun, interpreter(), 0755);
  const std::string work = dir / "build";
  must(platform::files::make_dirs(work), "build directory");
  build_recorder(work, path::join(work, "velq-package.bc"));
  copy_file(path::join(work, "velq-package.bc"), package_program(), 0755);
  const std::string unix_stubs =
      path::join(path::join(system_stdlib(work), "stublibs"), "dllunix.so");
  copy_file(unix_stubs, path::join(stublibs(), "dllunix.so"), 0755);
  test_support::write_file(path::join(lib_ocaml(), "ld.conf"), stublibs() + "\n");
}

std::string Archive::interpreter() const {
  return root + native("sg/staging-ocamlrun/windows_x86_64/bin/ocamlrun.exe");
}

std::string Archive::lib_ocaml() const {
  return root + native("sg/staging-ocamlrun/windows_x86_64/lib/ocaml");
}

std::string Archive::stublibs() const { return path::join(lib_ocaml(), "stublibs"); }

std::string Archive::package_program() const { return root + native("bin/velq-package.bc"); }

std::string Archive::program(std::string_view name, std::string_view rel_dir) const {
  return program_in(name, rel_dir.empty() ? root : path::join(root, native(rel_dir)));
}

std::string Archive::program_in(std::string_view name, const std::string& directory) const {
  const std::string to = path::join(directory, platform::exe_name(name));
  copy_file(test_support::built_program(name), to, 0755);
  return to;
}

test_support::Program_run Archive::run(const std::vector<std::string>& argv,
                                       const test_support::Run_options& options) const {
  test_support::Run_options with_env = options;
  if (!with_env.env) with_env.env = env;
  (void)platform::files::remove_file(record_file());
  return test_support::run_program(argv, with_env);
}

std::optional<Record> Archive::record() const {
  if (!must(platform::files::exists(record_file()), "record")) return std::nullopt;
  Record record;
  for (const std::string& line : base::split(test_support::read_file(record_file()), "\n")) {
    if (line.starts_with("arg ")) record.argv.push_back(from_hex(line.substr(4)));
    if (!line.starts_with("env ")) continue;
    const std::string entry = from_hex(line.substr(4));
    const auto eq = entry.find('=');
    record.env[entry.substr(0, eq)] = eq == std::string::npos ? "" : entry.substr(eq + 1);
  }
  return record;
}

std::string Archive::record_file() const { return dir / "record"; }

}  // namespace package_test
