/*
 * Builds a throwaway installer archive in a temporary directory, runs programs copied into it and
 * reads back what the staged interpreter recorded. The constructor stages the files and names the
 * record file in env; run() hands that environment to the program, and record() reads the file
 * afterwards. The archive and its planted copies share the relative paths below, so their layouts
 * agree.
 */
#include "package_fixture.hpp"

#include "common/base/path.hpp"
#include "common/platform/exe_lookup.hpp"
#include "common/platform/files.hpp"

namespace package_test {
namespace {

namespace path = base::path;

std::string native(std::string_view relative) { return path::to_native_separators(relative); }

constexpr std::string_view interpreter_rel = "sg/staging-ocamlrun/windows_x86_64/bin/ocamlrun.exe";
constexpr std::string_view lib_ocaml_rel = "sg/staging-ocamlrun/windows_x86_64/lib/ocaml";
constexpr std::string_view package_program_rel = "bin/velq-package.bc";

}  // namespace

// root and env are built from dir, so dir must stay declared before them in the class.
Archive::Archive()
    : root(path::to_dir_path(dir / "archive")), env(test_support::isolated_env(dir / "home")) {
  test_support::write_file(root + ".archivetree", "");
  env.set("PACKAGE_TEST_RECORD", record_file());
  staged_program_fixture::stage_interpreter(interpreter(), lib_ocaml());
  staged_program_fixture::stage_recorder(dir / "build", {package_program()});
}

std::string Archive::interpreter() const { return root + native(interpreter_rel); }

std::string Archive::lib_ocaml() const { return root + native(lib_ocaml_rel); }

std::string Archive::stublibs() const { return path::join(lib_ocaml(), "stublibs"); }

std::string Archive::package_program() const { return root + native(package_program_rel); }

// File names are appended directly to top, so it must end with a separator.
void Archive::copy_archive_to(const std::string& top) const {
  test_support::write_file(top + ".archivetree", "");
  staged_program_fixture::stage_interpreter(top + native(interpreter_rel),
                                            top + native(lib_ocaml_rel));
  test_support::copy_file(package_program(), top + native(package_program_rel), 0644);
}

std::string Archive::program(std::string_view name, std::string_view rel_dir) const {
  return program_in(name, rel_dir.empty() ? root : path::join(root, native(rel_dir)));
}

std::string Archive::program_in(std::string_view name, const std::string& directory) const {
  const std::string to = path::join(directory, platform::exe_name(name));
  test_support::copy_file(test_support::built_program(name), to, 0755);
  return to;
}

// The old record is deleted first, so one found afterwards belongs to this run. There may be none
// yet, hence the ignored result.
test_support::Program_run Archive::run(const std::vector<std::string>& argv,
                                       const test_support::Run_options& options) const {
  test_support::Run_options with_env = options;
  // An environment given by the caller is used whole; it must carry PACKAGE_TEST_RECORD, which a
  // copy of env does.
  if (!with_env.env) with_env.env = env;
  (void)platform::files::remove_file(record_file());
  return test_support::run_program(argv, with_env);
}

std::optional<Record> Archive::record() const {
  return staged_program_fixture::read_record(record_file());
}

std::string Archive::record_file() const { return dir / "record"; }

}  // namespace package_test
