// Helpers shared by the unit and program tests: scratch directories, fixture
// files, saved and restored process variables, a file no user can read, and
// running a built program as a user would.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/base/env_map.hpp"
#include "common/base/result.hpp"
#include "common/platform/process.hpp"

namespace test_support {

// The result's value. A helper that cannot do its job leaves the test with
// an exception naming `what`, which the test framework reports as a failure
// of that test.
template <class T>
T must(base::Result<T> r, std::string_view what) {
  if (!r) throw std::runtime_error(std::string(what) + ": " + r.error().message);
  if constexpr (!std::is_void_v<T>) return std::move(*r);
}

// A fresh directory below the build tree's test scratch area, removed (with
// its contents) when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() joined with a relative path written with '/'.
  std::string operator/(std::string_view relative) const;

 protected:
  // Takes over a directory that the caller made.
  explicit TempDir(std::string path) : path_(std::move(path)) {}

 private:
  std::string path_;
};

// A fresh directory below the build tree's test scratch area, removed (with
// its contents) when the test program exits.
std::string scratch_dir();

// A directory below the scratch area named after the running test, emptied
// when made and removed when the object goes away. A death test's child in
// the "threadsafe" style runs the test again from the start in a new process
// and so finds the same directory as its parent.
class Test_dir : public TempDir {
 public:
  Test_dir();
};

// Keeps the values of the named process variables and gives them back (or
// removes the ones that were unset) when it goes away.
class Saved_env {
 public:
  explicit Saved_env(std::vector<std::string> names);
  ~Saved_env();
  Saved_env(const Saved_env&) = delete;
  Saved_env& operator=(const Saved_env&) = delete;

 private:
  std::vector<std::string> names_;
  std::vector<std::optional<std::string>> values_;
};

// Sets (or, with nullopt, removes) a process variable for the life of the
// object.
class Scoped_env {
 public:
  Scoped_env(std::string name, std::optional<std::string> value);

 private:
  Saved_env saved_;
};

// Makes reading the file at `path` fail for every user, root included,
// whose reading file modes would not stop: the file becomes a symbolic link
// to one that stat reports as a regular file and whose first read fails with
// an I/O error (/proc/self/mem, which has nothing mapped at offset 0). POSIX
// hosts with /proc only.
void make_unreadable(const std::string& path);

// Writes a file, creating its parent directories.
void write_file(const std::string& path, std::string_view content, unsigned mode = 0644);
// Writes at `root` an opam root of version 2.1.1 that the system
// initialisation takes as ready, so that it runs no script: a configuration
// opam can read that lists the playground switch; the VelQ and the central
// repositories' files, the VelQ one listed in the repositories'
// configuration; and the playground with a repository selection that holds
// the VelQ repository, the packages of its invariant installed, pins, and
// the mark the switch script leaves on a switch it completed.
void write_ready_opam_root(const std::string& root);
std::string read_file(const std::string& path);
// Copies a file with `mode`, creating the destination's parent directories.
void copy_file(const std::string& from, const std::string& to, unsigned mode = 0644);

// The path of a program built by this build (bin/<name>, ".exe" on Windows).
std::string built_program(std::string_view name);

struct Program_run {
  platform::process::Outcome outcome;
  std::optional<int> exit_code;  // as platform::process::exit_code_of
  std::string out;
  std::string err;
};

struct Run_options {
  std::optional<base::EnvMap> env;                        // the test's own environment when absent
  std::optional<std::string> stdin_text = std::string();  // closed, empty stdin by default
  std::optional<std::string> cwd;
};

// Runs argv with both output streams captured.
Program_run run_program(const std::vector<std::string>& argv, const Run_options& options = {});

// The test process's environment without the distribution's variables and
// without an opam switch's or OCaml's settings that a developer's shell may
// hold (eval $(opam env), OCAMLLIB, ...), which the programs under test and
// the real OCaml tools of the fixtures read.
base::EnvMap machine_env();

// machine_env() with the variables that would reach the user's real home,
// opam root or temporary directory pointed into `home`.
base::EnvMap isolated_env(const std::string& home);

}  // namespace test_support
