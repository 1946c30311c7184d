// S-expressions as the OCaml sexplib library reads and writes them.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/base/result.hpp"

namespace base {

struct Sexp {
  using List = std::vector<Sexp>;
  std::variant<std::string, List> value;

  static Sexp atom(std::string text) { return Sexp{std::move(text)}; }
  static Sexp list(List items) { return Sexp{std::move(items)}; }
  bool is_atom() const { return std::holds_alternative<std::string>(value); }
  bool is_list() const { return std::holds_alternative<List>(value); }
  const std::string& as_atom() const { return std::get<std::string>(value); }
  const List& as_list() const { return std::get<List>(value); }
  bool operator==(const Sexp&) const = default;
};

// Reads the text: atoms bare or in double quotes with OCaml escapes, lists in
// parentheses, ";" line comments, "#| |#" block comments (nesting), "#;"
// datum comments. Errors name what is wrong and where: "line L, column C
// (offset B): ...". Lists nested more than 1000 deep are refused.
Result<std::vector<Sexp>> parse_sexps(std::string_view text);
// Exactly one S-expression; none or a second one is an error.
Result<Sexp> parse_sexp(std::string_view text);

// The machine form of sexplib's Sexp.to_string: no line breaks, a space
// only between two bare atoms ("(a b(c)\"d e\"f)"), atoms quoted only when
// they must be.
std::string to_string(const Sexp& sexp);
// The human form of sexplib's Sexp.to_string_hum (indentation 1).
std::string to_string_hum(const Sexp& sexp);

// Whether sexplib quotes this atom when writing it, and the quoted form.
bool atom_must_quote(std::string_view atom);
std::string atom_to_string(std::string_view atom);

}  // namespace base
