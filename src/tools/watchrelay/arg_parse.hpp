// watchrelay's command-line parser. It behaves as OCaml's standard-library
// Arg.parse: options are looked up exactly, "--opt=value" gives an option
// its value, "-help" and "--help" are added to the table, and a bad command
// line is answered with one error line and the usage text.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace watchrelay::arg {

// An option without a value.
struct Unit {
  std::function<void()> f;
};
// An option that takes the next argument (or the text after "=").
struct String {
  std::function<void(const std::string&)> f;
};
using Spec_action = std::variant<Unit, String>;

struct Spec {
  std::string key;
  Spec_action action;
  std::string doc;
};

// Arg.parse's process exit codes.
inline constexpr int exit_help = 0;
inline constexpr int exit_bad = 2;

enum class Status {
  parsed,
  help,  // `message` goes to standard output, then exit_help
  bad,   // `message` goes to standard error, then exit_bad
};

struct Parse_result {
  Status status;
  std::string message;
};

// Parses argv after argv[0] (the program name as invoked, which the error
// lines name). Arguments that do not begin with '-' go to `anon_fun`;
// handlers run in command-line order, until the first error.
Parse_result parse(const std::vector<std::string>& argv, const std::vector<Spec>& speclist,
                   const std::function<void(const std::string&)>& anon_fun,
                   std::string_view usage_msg);

// The usage message, a newline, then "  KEY DOC" for every option with a
// documentation, "-help" and "--help" included.
std::string usage_string(const std::vector<Spec>& speclist, std::string_view usage_msg);

}  // namespace watchrelay::arg
