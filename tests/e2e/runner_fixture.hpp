// A fixture installer archive for running the built installer runners as a
// caller would: ".archivetree", the runners at the archive's top, and
// staging files under "sg" in the explicit-directory layout
// (sg/<component>/<windows_x86_64|generic>/...): the staged interpreter of
// "staging-ocamlrun" and the components' staged programs, each a recording
// program (staged_program_fixture.hpp). The installation prefix and the
// temporary directory lie outside the archive.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/env_map.hpp"
#include "staged_program_fixture.hpp"
#include "test_support.hpp"

namespace runner_test {

using staged_program_fixture::Name_less;
using staged_program_fixture::Record;
using staged_program_fixture::text_output;
using staged_program_fixture::windows;

inline constexpr std::string_view user_runner = "velq-install-user-runner";
inline constexpr std::string_view admin_runner = "velq-install-admin-runner";

class Runner_archive {
 public:
  Runner_archive();

  test_support::TempDir dir;
  // The archive's top directory, in directory form.
  const std::string root;
  // The staging-files directory ("sg" below the archive's top).
  const std::string staging;
  // An installation prefix outside the archive (not created).
  const std::string prefix;
  // The runners' environment: isolated from the user's, the record file
  // named, TMPDIR/TEMP the directory tmp().
  base::EnvMap env;

  std::string tmp() const;
  // staging/<component>/<windows_x86_64 or generic>/<relative>.
  std::string staged(std::string_view component, std::string_view relative, bool abi) const;
  std::string interpreter() const;
  std::string lib_ocaml() const;
  std::string stublibs() const;

  // The built runner, copied into the archive's top the first time.
  std::string program(std::string_view name) const;

  // Runs the runner `name` with `args` in env (or options.env).
  test_support::Program_run run(std::string_view name, const std::vector<std::string>& args,
                                test_support::Run_options options = {}) const;

  // The record of the last staged program that ran; none when none did.
  std::optional<Record> record() const;

  // The private template directories ("path_eval_...") left in tmp().
  std::vector<std::string> leftover_temp_dirs() const;

 private:
  std::string record_file() const;
};

// Every file and directory below `dir` with its size ("-" for a
// directory), one per line, sorted; the entries below the paths in
// `except` are left out.
std::string tree_listing(const std::string& dir, const std::vector<std::string>& except = {});

}  // namespace runner_test
