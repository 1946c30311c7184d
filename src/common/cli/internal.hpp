// What the layer's source files share: the parsed command line seen by the
// terms, the standard options and the manual renderer.
#pragma once

#include <expected>
#include <map>
#include <string>
#include <vector>

#include "common/cli/cli.hpp"

namespace cli::detail {

struct Env {
  std::map<const Arg*, std::vector<Occurrence>> occurrences;
  std::vector<std::string> choice_names;
};

// The commands from the main command down to the evaluated one.
using Path = std::vector<const Node*>;

// "--help[=FMT]" and, when the main command has a version, "--version".
struct Standard_args {
  Arg_ptr help;
  Arg_ptr version;  // null without a version
};
Standard_args standard_args(const Node& node, const Node& main);

// The option name shown in messages: the first long name, else the short
// one, with its dashes; the metavariable for a positional argument.
std::string display_name(const Arg& arg);
Conv<Help_format> help_format_conv();
bool is_option_like(std::string_view word);

// "'a'", "either 'a' or 'b'", "one of 'a', 'b' or 'c'".
std::string choice_text(const std::vector<std::string>& words);
// The names that `word` stands for: the one it equals, else every one it
// begins, in the given order (none when it begins none, or is empty).
std::vector<std::string> names_meant(std::string_view word, const std::vector<std::string>& names);
// The words with every long option written in full ("--sys" becomes
// "--system", "--d=x" "--dir=x"), up to "--"; the error of an ambiguous
// beginning, or of a value given to a flag.
std::expected<std::vector<std::string>, std::string> expand_long_options(
    const Arg_list& args, const std::vector<std::string>& words);

std::string synopsis(const Path& path);
// The manual page of the last command of `path`, as plain text.
std::string manual_page(const Path& path);

}  // namespace cli::detail
