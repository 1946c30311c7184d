// Helpers shared by the unit and program tests: scratch directories, fixture
// files, and running a built program as a user would.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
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

 private:
  std::string path_;
};

// Writes a file, creating its parent directories.
void write_file(const std::string& path, std::string_view content, unsigned mode = 0644);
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

// The test process's environment with the variables that would reach the
// user's real home, opam root or temporary directory pointed into `home`.
base::EnvMap isolated_env(const std::string& home);

}  // namespace test_support
