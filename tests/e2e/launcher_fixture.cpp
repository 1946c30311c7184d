#include "launcher_fixture.hpp"

#include <algorithm>
#include <stdexcept>

#include "common/base/ocaml_escape.hpp"
#include "common/base/path.hpp"
#include "common/base/path_list.hpp"
#include "common/base/strings.hpp"
#include "common/platform/exe_lookup.hpp"
#include "common/platform/files.hpp"
#include "common/platform/short_path.hpp"

namespace launcher_test {
namespace {

namespace path = base::path;

using test_support::must;

// The mode makes the copy executable whatever the mode of the source.
void copy_program(const std::string& from, const std::string& to) {
  test_support::copy_file(from, to, 0755);
}

void write(const std::string& p, std::string_view content, unsigned mode = 0644) {
  test_support::write_file(p, content, mode);
}

// A stand-in installed under `to`: the shell script `script` of the fixtures
// on POSIX, the compiled stand-in (which acts by the name it is given) on
// Windows.
void stand_in(std::string_view script, const std::string& to) {
  copy_program(windows ? std::string(VELQ_LAUNCHER_STAND_IN) : fixture(script), to);
}

std::string under(std::string_view dir, std::string_view posix_relative) {
  return path::join(dir, native(posix_relative));
}

// Reads LOCALAPPDATA from the environment prepared for the launcher, not from that of the test
// process, so both sides agree on the directory.
std::string parent_home_of(const base::EnvMap& env, const std::string& home) {
  if (windows) return under(env.get("LOCALAPPDATA").value_or(""), "Programs/VelQ");
  return under(home, ".local/share/velq");
}

std::string opam_root_of(const base::EnvMap& env, const std::string& home) {
  if (windows) return under(env.get("LOCALAPPDATA").value_or(""), "opam");
  return under(home, ".opam");
}

}  // namespace

bool Name_less::operator()(const std::string& a, const std::string& b) const {
  // Folding both sides to upper case makes "Path" and "PATH" the same key, so a lookup by one
  // spelling finds the other.
  if (windows) return base::ascii_uppercase(a) < base::ascii_uppercase(b);
  return a < b;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string native(std::string_view text) { return path::to_native_separators(text); }

std::string path_list(const std::vector<std::string>& entries) {
  return base::join_path_list(entries);
}

std::string short_form(const std::string& path) {
  return must(platform::short_path(path), "short form");
}

std::vector<std::string> output_lines(std::string_view text) {
  auto lines = base::split(text, "\n");
  // Text ending in a line feed splits into one empty piece too many. Only that one is dropped:
  // "a\nb\n" gives two lines, while "a\n\n" keeps its blank second line.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  for (auto& line : lines)
    if (line.ends_with('\r')) line.pop_back();
  return lines;
}

bool has_line(std::string_view output, std::string_view line) {
  const auto lines = output_lines(output);
  // Matches a whole line, unlike contains, which also accepts a part of one.
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string text_output(std::string_view text) {
  return windows ? base::replace_all(text, "\n", "\r\n") : std::string(text);
}

std::string real_of(std::string_view shim_path) {
  std::string_view stem = shim_path;
  // The suffix goes between stem and extension: "dune.exe" becomes "dune-real.exe" on Windows, and
  // "dune" becomes "dune-real" on POSIX.
  if (windows && stem.ends_with(".exe")) stem.remove_suffix(4);
  return platform::exe_name(std::string(stem) + "-real");
}

std::string fixture(std::string_view relative) {
  return path::join(std::string(VELQ_TEST_SOURCE_DIR) + "/tests/fixtures/launcher", relative);
}

// Members are initialised in the order of their declaration: dir, the paths made from it, env,
// then parent_home and opam_root, which read env. Declaring env after them would make them read an
// object not yet constructed.
Installation::Installation(const Options& options)
    : env(test_support::isolated_env(home)),
      parent_home(parent_home_of(env, home)),
      opam_root(opam_root_of(env, home)) {
  must(platform::files::make_dirs(record), "record directory");
  env.set("LAUNCHER_TEST_RECORD", record);
  // The fake MSYS2 tree is reached through the Windows flavour table, which
  // a POSIX build's own target ABI is not part of.
  if (!windows) env.set("VELQ_TARGET_PLATFORM_OVERRIDE", "windows_x86_64");

  stand_in("msys2/usr/bin/env", under(msys2, "usr/bin/" + platform::exe_name("env")));
  stand_in(options.real_dash ? "recording-dash" : "msys2/usr/bin/dash",
           under(msys2, "usr/bin/" + platform::exe_name("dash")));

  // The variables file is one s-expression list of (name (value)) entries. Paths are written as
  // quoted OCaml strings, so the backslashes of a Windows path are escaped.
  std::string vars = "((OmbrixOCamlVarsVersion (2)) (OmbrixOCamlVersion (2.1.1))\n";
  vars += " (OmbrixOCamlHome (" + base::ocaml_quoted(velq_home) + "))\n";
  if (options.msys2) vars += " (OmbrixOCamlMSYS2Dir (" + base::ocaml_quoted(msys2) + "))\n";
  if (!options.mode.empty()) vars += " (OmbrixOCamlMode (" + options.mode + "))\n";
  vars += ")\n";
  write_vars(vars);

  // An installation that is not ready ends here: it has no Visual Studio record, no tools in bin
  // and no opam root.
  if (!options.ready) return;
  // The record names this directory, and the empty batch file makes it look like an installed
  // Visual Studio.
  const std::string vs = dir / "vs";
  write(under(vs, "Common7/Tools/VsDevCmd.bat"), "");
  write(path::join(parent_home, "vsstudio.dir.txt"), vs + "\n");
  // Only looked for, never run.
  for (const char* tool : {"ocamlc", "ocamlopt", "opam"})
    write(under(velq_home, "bin/" + platform::exe_name(tool)), "#!/bin/sh\nexit 0\n", 0755);
  test_support::write_ready_opam_root(opam_root);
}

std::string Installation::vars_file() const { return path::join(parent_home, "velqvars-v2.sexp"); }

void Installation::write_vars(std::string_view text) { write(vars_file(), text); }

std::string Installation::shim(std::string_view dir_rel, std::string_view name, bool real) {
  const std::string shim_path = path::join(under(velq_home, dir_rel), platform::exe_name(name));
  copy_program(test_support::built_program("with-velq"), shim_path);
  if (real) recording_tool(real_of(shim_path));
  return shim_path;
}

void Installation::recording_tool(const std::string& p) { stand_in("tool-real", p); }

void Installation::put_on_path(std::string_view dir_rel) {
  std::vector<std::string> entries{under(velq_home, dir_rel)};
  // The old value follows as a whole, so the new directory wins and later calls go in front of
  // earlier ones. When PATH is unset the new directory stands alone.
  if (auto path = env.get("PATH")) entries.push_back(*path);
  env.set("PATH", path_list(entries));
}

// Discards what put_on_path added before, so call this one first when both are needed.
void Installation::use_own_path() {
  const std::string tools = dir / "path";
  must(platform::files::make_dirs(tools), "PATH directory");
  std::vector<std::string> entries{tools};
  if (windows) {
    entries.push_back(R"(C:\windows\system32)");
    entries.push_back(R"(C:\windows)");
  } else {
    for (const char* tool : {"cat", "sed"}) {
      auto found = platform::find_executable(tool);
      if (!found) throw std::runtime_error(std::string(tool) + ": not on PATH");
      copy_program(*found, path::join(tools, tool));
    }
  }
  env.set("PATH", path_list(entries));
}

std::string Installation::authoritative_opam() const {
  if (windows) return under(env.get("LOCALAPPDATA").value_or(""), "Programs/opam/bin/opam.exe");
  return under(home, ".local/bin/opam");
}

test_support::Program_run Installation::run(const std::vector<std::string>& argv) const {
  return run(argv, {});
}

test_support::Program_run Installation::run(const std::vector<std::string>& argv,
                                            const std::map<std::string, std::string>& extra) const {
  test_support::Run_options options;
  options.env = env;
  // Set on a copy of env, so the extra variables replace those of the same name for this run only.
  for (const auto& [name, value] : extra) options.env->set(name, value);
  options.cwd = home;
  return test_support::run_program(argv, options);
}

std::vector<std::string> Installation::log(std::string_view who) const {
  const std::string file = path::join(record, std::string(who) + ".log");
  if (!platform::files::exists(file).value_or(false)) return {};
  return output_lines(test_support::read_file(file));
}

Installation::Recorded_env Installation::recorded_env(std::string_view who) const {
  Recorded_env vars;
  const std::string file = path::join(record, std::string(who) + ".env");
  for (const auto& line : base::split(test_support::read_file(file), "\n")) {
    std::string name, value;
    // Lines without "=" are skipped, such as the continuation of a value that spans lines. A name
    // recorded twice keeps its last value.
    if (base::split_once(line, "=", name, value)) vars[name] = value;
  }
  return vars;
}

std::string Installation::cache_dir() const {
  return under(opam_root, "playground/.velq/compiler-cache");
}

std::vector<std::string> Installation::cache_entries() const {
  // A directory that can't be listed, for example because no cache was created, counts as having
  // no entries.
  return platform::files::list_dir(cache_dir()).value_or(std::vector<std::string>{});
}

std::vector<std::string> Installation::temp_leftovers() const {
  return platform::files::list_dir(tmp).value_or(std::vector<std::string>{});
}

}  // namespace launcher_test
