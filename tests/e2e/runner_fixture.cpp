/*
 * Builds a throwaway installer archive, starts the runners in it and reads back what the staged
 * programs recorded. The constructor lays out the marker, the interpreter and the recording
 * programs, and puts the record file's path into the environment. A run copies the runner in if
 * needed, deletes the old record and starts the program; record() then reads what that run left.
 * The tree listing is independent of this and lets tests compare directories before and after.
 */
#include "runner_fixture.hpp"

#include <algorithm>

#include "common/base/path.hpp"
#include "common/base/strings.hpp"
#include "common/platform/exe_lookup.hpp"
#include "common/platform/files.hpp"

namespace runner_test {
namespace {

namespace path = base::path;
using test_support::must;

std::string nat(std::string_view relative) { return path::to_native_separators(relative); }

// Walks depth first. "full" is the path used for access, while "rel" grows with "/" on every
// platform, so listings compare equal everywhere. An excepted path is skipped together with all
// below it; it is matched as text and must be spelled as path::join builds it from dir.
void list_into(const std::string& dir, const std::string& rel,
               const std::vector<std::string>& except, std::vector<std::string>& lines) {
  for (const std::string& name : must(platform::files::list_dir(dir), "list " + dir)) {
    const std::string full = path::join(dir, name);
    if (std::find(except.begin(), except.end(), full) != except.end()) continue;
    const std::string shown = rel.empty() ? name : rel + "/" + name;
    if (must(platform::files::is_directory(full), "kind of " + full)) {
      lines.push_back(shown + " -");
      list_into(full, shown, except, lines);
    } else {
      lines.push_back(shown + " " + std::to_string(test_support::read_file(full).size()));
    }
  }
}

}  // namespace

// Each initializer uses members declared before it (dir, root, staging), so their order in the
// class matters.
Runner_archive::Runner_archive()
    : root(path::to_dir_path(dir / "archive")),
      staging(root + "sg"),
      prefix(dir / "inst"),
      env(test_support::isolated_env(dir / "home")) {
  test_support::write_file(root + ".archivetree", "");
  env.set("PACKAGE_TEST_RECORD", record_file());
  staged_program_fixture::stage_interpreter(interpreter(), lib_ocaml());
  // These programs lie under "generic"; only the interpreter and its library use the ABI
  // directory.
  staged_program_fixture::stage_recorder(
      dir / "build", {staged("staging-unixutils", "windows_install.bc", false),
                      staged("staging-unixutils", "unix_install.bc", false),
                      staged("offline-opamshim", "install_user.bc", false),
                      staged("offline-desktop-full", "install.bc", false),
                      staged("offline-desktop-full", "uninstall.bc", false),
                      staged("ocamlcompiler-common", "setup_userprofile.bc", false),
                      staged("ocamlcompiler-common", "uninstall_userprofile.bc", false)});
}

// Where isolated_env points TMPDIR, TEMP and TMP.
std::string Runner_archive::tmp() const { return dir / "home/tmp"; }

std::string Runner_archive::staged(std::string_view component, std::string_view relative,
                                   bool abi) const {
  std::string p = path::join(staging, component);
  // For example, "staging-ocamlrun", "lib/ocaml" and true give
  // sg/staging-ocamlrun/windows_x86_64/lib/ocaml, on every host.
  p = path::join(p, abi ? "windows_x86_64" : "generic");
  return path::join(p, nat(relative));
}

std::string Runner_archive::interpreter() const {
  return staged("staging-ocamlrun", "bin/" + platform::exe_name("ocamlrun"), true);
}

std::string Runner_archive::lib_ocaml() const {
  return staged("staging-ocamlrun", "lib/ocaml", true);
}

std::string Runner_archive::stublibs() const { return path::join(lib_ocaml(), "stublibs"); }

std::string Runner_archive::program(std::string_view name) const {
  const std::string to = root + platform::exe_name(name);
  // A test that starts several runs at once calls this beforehand, so that they find the copy in
  // place.
  if (!must(platform::files::exists(to), "program"))
    test_support::copy_file(test_support::built_program(name), to, 0755);
  return to;
}

test_support::Program_run Runner_archive::run(std::string_view name,
                                              const std::vector<std::string>& args,
                                              test_support::Run_options options) const {
  // An environment given by the caller replaces the fixture's entirely. Start from a copy of env,
  // or the record file is not named.
  if (!options.env) options.env = env;
  std::vector<std::string> argv{program(name)};
  argv.insert(argv.end(), args.begin(), args.end());
  // Otherwise a run that starts nothing would appear to have left the previous run's record.
  must(platform::files::remove_file(record_file()), "old record");
  return test_support::run_program(argv, options);
}

std::optional<Record> Runner_archive::record() const {
  return staged_program_fixture::read_record(record_file());
}

std::vector<std::string> Runner_archive::leftover_temp_dirs() const {
  std::vector<std::string> left;
  for (const std::string& name : must(platform::files::list_dir(tmp()), "list tmp"))
    if (name.starts_with("path_eval_")) left.push_back(name);
  return left;
}

std::string Runner_archive::record_file() const { return dir / "record"; }

std::string tree_listing(const std::string& dir, const std::vector<std::string>& except) {
  std::vector<std::string> lines;
  list_into(dir, "", except, lines);
  // Sorting the whole list makes the result independent of the order in which directories are
  // read.
  std::sort(lines.begin(), lines.end());
  return base::join(lines, "\n");
}

}  // namespace runner_test
