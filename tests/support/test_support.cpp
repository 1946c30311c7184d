/*
 * Gives tests their directories, files, environments and program runs. Directories lie in one
 * scratch area below the build directory, either under a unique name or under one fixed by the
 * running test. Environments for child programs are built as values from a snapshot of the process
 * environment, while Saved_env and Scoped_env deal with the process environment itself and put it
 * back when they end. Set-up steps are checked through must; clean-up in destructors drops its
 * results.
 */
#include "test_support.hpp"

#include <stdexcept>

#include <gtest/gtest.h>

#include "common/base/path.hpp"
#include "common/platform/env.hpp"
#include "common/platform/exe_lookup.hpp"
#include "common/platform/file_copy.hpp"
#include "common/platform/files.hpp"
#include "common/platform/temp.hpp"

namespace test_support {
namespace {

// Only computes the path; callers create the directory before using it.
std::string scratch_root() {
  return base::path::to_native_separators(std::string(VELQ_TEST_BINARY_DIR) + "/test-scratch");
}

bool is_windows() { return base::host_style == base::PathStyle::windows; }

// The running test's own directory, made empty.
std::string made_for_running_test() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (info == nullptr) throw std::logic_error("Test_dir outside a running test");
  std::string name = std::string(info->test_suite_name()) + "-" + info->name();
  // Parameterized tests have slashes in their names, which would make nested directories: suite
  // "Sizes/Copy" with test "Works/0" becomes "Sizes_Copy-Works_0".
  for (char& c : name)
    if (c == '/' || c == '\\') c = '_';
  std::string path = base::path::join(scratch_root(), name);
  // The name is the same in every run, so what an earlier run left must go first.
  must(platform::files::remove_tree(path), "test dir");
  must(platform::files::make_dirs(path), "test dir");
  return path;
}

}  // namespace

// Returns a new directory on each call, as a bare path with no object that owns it.
std::string scratch_dir() {
  std::string root = scratch_root();
  must(platform::files::make_dirs(root), "test scratch area");
  return must(platform::temp::make_dir("t-%s", root), "test scratch dir");
}

// The path depends only on the running test, so a second object in the same test empties and
// reuses the first one's directory.
Test_dir::Test_dir() : TempDir(made_for_running_test()) {}

// values_ runs parallel to names_, with an empty optional for a variable that was not set. The
// loop reads names_ because the parameter has been moved from.
Saved_env::Saved_env(std::vector<std::string> names) : names_(std::move(names)) {
  for (const auto& name : names_) values_.push_back(platform::env::get(name));
}

// A variable that was unset is unset again, not set to an empty string.
Saved_env::~Saved_env() {
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (values_[i])
      (void)platform::env::set(names_[i], *values_[i]);
    else
      (void)platform::env::unset(names_[i]);
  }
}

// saved_ is initialized before the body changes the variable, so it holds the old value. The name
// is copied into it because the body still needs it.
Scoped_env::Scoped_env(std::string name, std::optional<std::string> value) : saved_({name}) {
  if (value)
    must(platform::env::set(name, *value), "Scoped_env");
  else
    must(platform::env::unset(name), "Scoped_env");
}

// Permission bits would not stop root, so the path becomes a link to /proc/self/mem: it counts as
// a regular file, but reading it from the start fails because nothing is mapped at address zero.
void make_unreadable(const std::string& path) {
  if (is_windows()) throw std::logic_error("make_unreadable: POSIX hosts only");
  must(platform::files::remove_tree(path), "make_unreadable");
  auto linked = run_program({"ln", "-s", "/proc/self/mem", path});
  if (linked.exit_code != 0) throw std::runtime_error("make_unreadable: ln: " + linked.err);
  // Checked, so that a test built on it cannot pass vacuously.
  if (!must(platform::files::is_regular(path), "make_unreadable") || platform::files::read(path))
    throw std::runtime_error("make_unreadable: " + path + " can still be read");
}

TempDir::TempDir() {
  std::string root = scratch_root();
  must(platform::files::make_dirs(root), "test scratch area");
  // Removal at exit is turned off because the destructor removes the directory.
  path_ =
      must(platform::temp::make_dir("t-%s", root, /*remove_at_exit=*/false), "test scratch dir");
}

TempDir::~TempDir() { (void)platform::files::remove_tree(path_); }

// Takes forward slashes on every host: dir / "a/b" ends in "a\b" on Windows. Nothing is created.
std::string TempDir::operator/(std::string_view relative) const {
  return base::path::join(path_, base::path::to_native_separators(relative));
}

void write_file(const std::string& path, std::string_view content, unsigned mode) {
  std::string parent = base::path::parent(path);
  must(platform::files::make_dirs(parent), "write_file");
  must(platform::files::write_atomic(path, content, mode), "write_file");
}

// Lays out a small opam root with one switch, "playground". The version 2.1.1 stands in directory
// names, repository lists and the last marker file, and must be changed in all of them together.
void write_ready_opam_root(const std::string& root) {
  using base::path::join;
  write_file(join(root, "config"), "opam-version: \"2.0\"\ninstalled-switches: [\"playground\"]\n");
  must(platform::files::make_dirs(join(root, "repo/ombrix-2.1.1")), "write_ready_opam_root");
  // An empty file, not a valid archive, so nothing can be unpacked from it.
  write_file(join(root, "repo/default.tar.gz"), "");
  write_file(join(root, "repo/repos-config"), "repositories: [\"default\" \"ombrix-2.1.1\"]\n");
  write_file(join(root, "playground/.opam-switch/switch-config"),
             "repositories: [\"ombrix-2.1.1\" \"default\"]\ninvariant: [\"ocaml-system\" & "
             "\"conf-withvelq\"]\n");
  write_file(join(root, "playground/.opam-switch/switch-state"),
             "installed: [\"conf-withvelq.1\" \"ocaml-system.4.14.1\"]\npinned: "
             "[\"astring.0.8.5\"]\n");
  write_file(join(root, "playground/.velq/opam-cache/switch-complete.2.1.1"), "");
}

std::string read_file(const std::string& path) {
  return must(platform::files::read(path), "read_file");
}

void copy_file(const std::string& from, const std::string& to, unsigned mode) {
  must(platform::files::make_dirs(base::path::parent(to)), "copy_file: directory");
  must(platform::file_copy::copy_streamed(from, to, mode, 1 << 20), "copy_file: " + from);
}

// Takes the bare name and adds the host's executable suffix; it does not check that the program
// exists.
std::string built_program(std::string_view name) {
  return base::path::join(
      base::path::to_native_separators(std::string(VELQ_TEST_BINARY_DIR) + "/bin"),
      platform::exe_name(name));
}

// A program that cannot be started does not throw: the reason goes into err, where a test's
// failure message shows it.
Program_run run_program(const std::vector<std::string>& argv, const Run_options& options) {
  platform::process::Options opts;
  opts.env = options.env;
  opts.stdin_text = options.stdin_text;
  opts.cwd = options.cwd;
  opts.capture_stdout = true;
  opts.capture_stderr = true;
  auto run = platform::process::run(argv, opts);
  Program_run result{run.outcome, platform::process::exit_code_of(run.outcome),
                     std::move(run.output), std::move(run.error_output)};
  // What the caller's failure message shows (it prints err) when there was
  // no program run to write anything.
  if (const auto* failed = std::get_if<platform::process::Could_not_start>(&result.outcome))
    result.err = "could not start " + argv.front() + ": " + failed->reason;
  return result;
}

// Keeps the machine's PATH and the like, but drops settings that could change what the tested
// programs do, OmbrixOCamlHome among them.
base::EnvMap machine_env() {
  base::EnvMap env = platform::env::snapshot();
  // Names are collected first and unset afterwards, so that the entries are not changed while the
  // loop walks them.
  std::vector<std::string> drop;
  for (const auto& [name, value] : env.entries()) {
    std::string_view n(name);
    if (n.starts_with("VELQ_") || n.starts_with("OmbrixOCaml")) drop.push_back(name);
  }
  for (const auto& name : drop) env.unset(name);
  for (const char* name : {"OPAMROOT", "OPAMSWITCH", "OPAM_SWITCH_PREFIX", "OCAMLLIB", "CAMLLIB",
                           "OCAMLPATH", "OCAMLFIND_CONF", "CAML_LD_LIBRARY_PATH",
                           "OCAML_TOPLEVEL_PATH", "OCAMLRUNPARAM", "CAMLRUNPARAM", "OCAMLPARAM"})
    env.unset(name);
  return env;
}

base::EnvMap isolated_env(const std::string& home) {
  base::EnvMap env = machine_env();
  // Creates each directory as it is named, so the variables set through it point to existing
  // places below home.
  auto dir = [&](std::string_view relative) {
    std::string p = base::path::join(home, base::path::to_native_separators(relative));
    must(platform::files::make_dirs(p), "isolated_env");
    return p;
  };
  env.set("HOME", home);
  env.set("XDG_DATA_HOME", dir(".local/share"));
  env.set("XDG_CONFIG_HOME", dir(".config"));
  // One directory under three names, since POSIX programs read TMPDIR and Windows programs TEMP or
  // TMP.
  std::string tmp = dir("tmp");
  env.set("TMPDIR", tmp);
  env.set("TEMP", tmp);
  env.set("TMP", tmp);
  // Windows programs find the per-user directories through LOCALAPPDATA;
  // elsewhere it is not part of a user's environment and stays unset.
  if (is_windows())
    env.set("LOCALAPPDATA", dir("AppData/Local"));
  else
    env.unset("LOCALAPPDATA");
  return env;
}

}  // namespace test_support
