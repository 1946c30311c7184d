// OCaml's string escaping: what String.escaped and the "%S" conversion print.
#pragma once

#include <string>
#include <string_view>

namespace base {

// \" \\ \n \t \r \b for those bytes, \ddd (three decimal digits) for other
// bytes outside the printable ASCII range 32..126; everything else as is.
std::string ocaml_escaped(std::string_view text);

// "%S": the escaped text between double quotes.
std::string ocaml_quoted(std::string_view text);

// How the path library quotes a text in its messages (astring's
// String.dump): as ocaml_quoted, but \xHH (upper-case hexadecimal) for the
// bytes that have no letter escape.
std::string ocaml_dumped(std::string_view text);

}  // namespace base
