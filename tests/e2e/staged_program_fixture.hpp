// What the fixture installer archives of the program tests share: a staged
// bytecode interpreter with its library, staged bytecode programs that
// record how they were run, and reading those records. On POSIX the
// interpreter is the system's real ocamlrun and the programs a recorder
// compiled with ocamlc when the test runs (tests/fixtures/package/
// recorder.ml); on Windows the interpreter is a compiled stand-in that
// records the same way (the staged programs are then placeholders it does
// not read beyond checking that they exist). Both write to the file named
// by PACKAGE_TEST_RECORD, write PACKAGE_TEST_OUTPUT_BYTES bytes to standard
// output, and end as PACKAGE_TEST_END says.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/path.hpp"

namespace staged_program_fixture {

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

// The interpreter at `interpreter` and its library directory `lib_ocaml`
// (ld.conf and the stub libraries the recorder needs in "stublibs").
void stage_interpreter(const std::string& interpreter, const std::string& lib_ocaml);

// The recorder, built in `work_dir` once, copied to each of `programs`.
void stage_recorder(const std::string& work_dir, const std::vector<std::string>& programs);

// The record in `file`; none when no program wrote one.
std::optional<Record> read_record(const std::string& file);

}  // namespace staged_program_fixture
