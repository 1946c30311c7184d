// A fixture installer archive for running the built package-setup and
// package-uninstall as a user would: ".archivetree", the staged interpreter
// at sg/staging-ocamlrun/windows_x86_64/bin/ocamlrun.exe with its library
// (lib/ocaml, its ld.conf and stublibs), and bin/velq-package.bc, a
// recording program (staged_program_fixture.hpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/env_map.hpp"
#include "staged_program_fixture.hpp"
#include "test_support.hpp"

namespace package_test {

using staged_program_fixture::Name_less;
using staged_program_fixture::Record;
using staged_program_fixture::text_output;
using staged_program_fixture::windows;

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

  // The archive's ".archivetree" and staged files (the interpreter with its
  // library and the package program) at `top`, in directory form: an
  // archive as anyone who can write a directory could plant one.
  void copy_archive_to(const std::string& top) const;

  test_support::Program_run run(const std::vector<std::string>& argv,
                                const test_support::Run_options& options = {}) const;

  // The record of the interpreter's last run; none when it did not run.
  std::optional<Record> record() const;

 private:
  std::string record_file() const;
};

}  // namespace package_test
