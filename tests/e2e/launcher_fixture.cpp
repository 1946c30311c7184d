#include "launcher_fixture.hpp"

#include <stdexcept>

#include "base/path.hpp"
#include "base/strings.hpp"
#include "platform/file_copy.hpp"
#include "platform/files.hpp"

namespace launcher_test {
namespace {

namespace path = base::path;

template <class T>
T must(base::Result<T> r, std::string_view what) {
  if (!r) throw std::runtime_error(std::string(what) + ": " + r.error().message);
  if constexpr (!std::is_void_v<T>) return std::move(*r);
}

void copy_program(const std::string& from, const std::string& to) {
  must(platform::files::make_dirs(path::parent(to)), "fixture directory");
  must(platform::file_copy::copy_streamed(from, to, 0755, 1 << 20), "fixture program");
}

void write(const std::string& p, std::string_view content, unsigned mode = 0644) {
  test_support::write_file(p, content, mode);
}

}  // namespace

void Program_test::SetUp() {
  if (base::host_style != base::PathStyle::posix)
    GTEST_SKIP() << "the launcher's program tests use shell scripts as stand-in tools";
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string fixture(std::string_view relative) {
  return path::join(std::string(VELQ_TEST_SOURCE_DIR) + "/tests/fixtures/launcher", relative);
}

Installation::Installation(const Options& options) : env(test_support::isolated_env(home)) {
  must(platform::files::make_dirs(record), "record directory");
  env.set("LAUNCHER_TEST_RECORD", record);
  // The fake MSYS2 tree is reached through the Windows flavour table.
  env.set("VELQ_TARGET_PLATFORM_OVERRIDE", "windows_x86_64");

  copy_program(fixture("msys2/usr/bin/env"), msys2 + "/usr/bin/env");
  copy_program(fixture("msys2/usr/bin/dash"), msys2 + "/usr/bin/dash");

  std::string vars = "((OmbrixOCamlVarsVersion (2)) (OmbrixOCamlVersion (2.1.1))\n";
  vars += " (OmbrixOCamlHome (\"" + velq_home + "\"))\n";
  if (options.msys2) vars += " (OmbrixOCamlMSYS2Dir (\"" + msys2 + "\"))\n";
  if (!options.mode.empty()) vars += " (OmbrixOCamlMode (" + options.mode + "))\n";
  vars += ")\n";
  write_vars(vars);

  if (!options.ready) return;
  const std::string vs = dir / "vs";
  write(vs + "/Common7/Tools/VsDevCmd.bat", "");
  write(home + "/.local/share/velq/vsstudio.dir.txt", vs + "\n");
  for (const char* tool : {"ocamlc", "ocamlopt", "opam"})
    write(velq_home + "/bin/" + tool, "#!/bin/sh\nexit 0\n", 0755);
  write(opam_root + "/config", "opam-version: \"2.0\"\n");
  must(platform::files::make_dirs(opam_root + "/repo/ombrix-2.1.1"), "opam repository");
  write(opam_root + "/playground/.opam-switch/switch-state", "");
}

std::string Installation::vars_file() const { return home + "/.local/share/velq/velqvars-v2.sexp"; }

void Installation::write_vars(std::string_view text) { write(vars_file(), text); }

std::string Installation::shim(std::string_view dir_rel, std::string_view name, bool real) {
  const std::string d = path::join(velq_home, dir_rel);
  const std::string shim_path = path::join(d, name);
  copy_program(test_support::built_program("with-velq"), shim_path);
  if (real) recording_tool(path::join(d, std::string(name) + "-real"));
  return shim_path;
}

void Installation::recording_tool(const std::string& p) { copy_program(fixture("tool-real"), p); }

void Installation::put_on_path(std::string_view dir_rel) {
  env.set("PATH", path::join(velq_home, dir_rel) + ":" + env.get("PATH").value_or("/usr/bin:/bin"));
}

test_support::Program_run Installation::run(const std::vector<std::string>& argv) const {
  return run(argv, {});
}

test_support::Program_run Installation::run(const std::vector<std::string>& argv,
                                            const std::map<std::string, std::string>& extra) const {
  test_support::Run_options options;
  options.env = env;
  for (const auto& [name, value] : extra) options.env->set(name, value);
  options.cwd = home;
  return test_support::run_program(argv, options);
}

std::vector<std::string> Installation::log(std::string_view who) const {
  const std::string file = path::join(record, std::string(who) + ".log");
  if (!platform::files::exists(file).value_or(false)) return {};
  auto lines = base::split(test_support::read_file(file), "\n");
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::map<std::string, std::string> Installation::recorded_env(std::string_view who) const {
  std::map<std::string, std::string> vars;
  const std::string file = path::join(record, std::string(who) + ".env");
  for (const auto& line : base::split(test_support::read_file(file), "\n")) {
    std::string name, value;
    if (base::split_once(line, "=", name, value)) vars[name] = value;
  }
  return vars;
}

std::string Installation::cache_dir() const {
  return opam_root + "/playground/.velq/compiler-cache";
}

std::vector<std::string> Installation::cache_entries() const {
  return platform::files::list_dir(cache_dir()).value_or(std::vector<std::string>{});
}

std::vector<std::string> Installation::temp_leftovers() const {
  return platform::files::list_dir(tmp).value_or(std::vector<std::string>{});
}

}  // namespace launcher_test
