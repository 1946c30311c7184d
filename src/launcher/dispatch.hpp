// The dispatch decision: from the launcher's argument vector alone, which
// shape of command it runs (its own name, one of opam's pass-through forms,
// or a tool behind the shim), and the name tests and path rules it uses.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/path.hpp"
#include "runtime/lib/velq_context.hpp"

namespace cmdline {

// The list separator of PATH-like variables.
char list_separator(base::PathStyle style = base::host_style);

// The last segment of `path`, ASCII-lowered, is one of `names`; a text that
// is not a path, or that ends in a separator, matches nothing.
bool is_basename_of_filename_in_search_list(std::span<const std::string_view> names,
                                            std::string_view path,
                                            base::PathStyle style = base::host_style);
bool is_with_velq_exe(std::string_view path, base::PathStyle style = base::host_style);
bool is_opam_exe(std::string_view path, base::PathStyle style = base::host_style);
bool needs_ocamlrun(std::string_view path, base::PathStyle style = base::host_style);
bool is_blurb_exe(std::string_view path, base::PathStyle style = base::host_style);

// The bytecode test with the mode given: the last segment of the absolute
// command path is exactly one of the mode's bytecode tool names and the
// directory holding it is named exactly "bin".
bool is_bytecode_name(std::string_view abs_cmd_path, velq_context::Velqmode mode,
                      base::PathStyle style = base::host_style);

enum class Shape {
  with_velq,           // the launcher's own name: the arguments behind the prefix
  opam_version,        // opam --version
  opam_var,            // opam var ...
  opam_env,            // opam env ...
  opam_switch,         // opam switch
  opam_switch_option,  // opam switch --option ...
  opam_switch_list,    // opam switch list ...
  default_path,        // a tool behind the shim
  empty,               // no argument vector at all
};
// The debug line that announces a pass-through shape.
std::string_view passthrough_line(Shape shape);

struct Dispatch {
  Shape shape;
  std::string invoked;            // the first element
  std::vector<std::string> args;  // the others
  bool opam = false;              // the invoked name is an opam name
  bool blurb = false;             // the banner is due
};
Dispatch dispatch(const std::vector<std::string>& argv, base::PathStyle style = base::host_style);

// A name as a program path: ".exe" appended on Windows unless it ends so
// (ASCII letter case ignored there, as the file system ignores it).
std::string program_path_of(std::string_view name, base::PathStyle style = base::host_style);
// Whether the name holds a directory separator, so it is a path and not
// looked up on PATH.
bool has_dir_separator(std::string_view name, base::PathStyle style = base::host_style);
// The "-real" sibling of the absolute command path: ".exe" removed, "-real"
// appended to the last segment, ".exe" appended again on Windows.
std::string sibling_real_exe(std::string_view abs_cmd_path,
                             base::PathStyle style = base::host_style);
// Where the authoritative opam is expected: <LOCALAPPDATA>/Programs/opam/
// bin/opam when LOCALAPPDATA is set and not empty, else
// <HOME>/.local/bin/opam when HOME is, else none.
std::optional<std::string> authoritative_opam_location(
    const std::optional<std::string>& localappdata, const std::optional<std::string>& home,
    base::PathStyle style = base::host_style);

}  // namespace cmdline
