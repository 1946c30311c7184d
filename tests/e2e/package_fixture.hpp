// A fixture installer archive for running the built package-setup and
// package-uninstall as a user would: ".archivetree", the staged interpreter
// at sg/staging-ocamlrun/windows_x86_64/bin/ocamlrun.exe with its library
// (lib/ocaml, its ld.conf and stublibs), and bin/velq-package.bc. On POSIX
// the interpreter is the system's real ocamlrun and the package program a
// recorder compiled with ocamlc when the test runs (tests/fixtures/package/
// recorder.ml); on Windows the interpreter is a compiled stand-in that
// records the same way. Both write to the file named by PACKAGE_TEST_RECORD
// and end as PACKAGE_TEST_END says.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/env_map.hpp"
#include "test_support.hpp"

namespace package_test {

inline constexpr bool windows = base::host_style == base::PathStyle::windows;

// Environment names: exact on POSIX, ASCII case-insensitive on Windows.
struct Name_less {
  bool operator()(const std::string& a, const std::string& b) const;
};

// What the interpreter recorded: its command line and environment.
struct Record {
  std::vector<std::string> argv;
  std::map<std::string, std::string, Name_less> env;
};

// The bytes a program writes for `text` on a text stream: each line feed
// preceded by a carriage return on Windows.
std::string text_output(std::string_view text);

class Archive {
 public:
  Archive();

  test_support::TempDir dir;
  // The archive's top directory, in directory form.
  const std::string root;
  // The program's environment: isolated from the user's, with the record
  // file named.
  base::EnvMap env;

  std::string interpreter() const;
  std::string lib_ocaml() const;
  std::string stublibs() const;
  std::string package_program() const;

  // A copy of the built program `name` ("package-setup" or
  // "package-uninstall") in the directory `rel_dir` below `base`
  // (the archive's top when empty); returns its path.
  std::string program(std::string_view name, std::string_view rel_dir = "") const;
  std::string program_in(std::string_view name, const std::string& directory) const;

  test_support::Program_run run(const std::vector<std::string>& argv,
                                const test_support::Run_options& options = {}) const;

  // The record of the interpreter's last run; none when it did not run.
  std::optional<Record> record() const;

 private:
  std::string record_file() const;
};

}  // namespace package_test
