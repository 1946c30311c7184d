// What the initialisation reads of opam's own files (the root's config, a
// switch's switch-config and switch-state) without running opam: whether
// opam can read a file at all, and the package names of an invariant.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace init_system {

// Whether opam could read the text as one of its files: it has a top-level
// "opam-version" field whose value is a string, and it follows opam's
// syntax (fields "name: value" and sections "name [\"label\"] { ... }";
// values are words, strings, lists, groups, options and operators, with
// comments). A file that opam writes and something cut short (an empty
// file, a string, list or field cut in the middle) is told apart; what opam
// would only warn about (a field of the wrong type) counts as readable.
bool opam_file_readable(std::string_view text);

// The package names that a top-level field of the text names outside
// version constraints: for `invariant: ["ocaml-system" {= "4.14.1"} &
// "conf-withvelq"]` the names "ocaml-system" and "conf-withvelq". None when
// the text has no such field or cannot be read.
std::optional<std::vector<std::string>> opam_formula_packages(std::string_view text,
                                                              std::string_view field);

}  // namespace init_system
