// What the layer's source files share: the parsed command line seen by the
// terms, the standard options and the manual renderer.
#pragma once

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

std::string synopsis(const Path& path);
// The manual page of the last command of `path`, as plain text.
std::string manual_page(const Path& path);

}  // namespace cli::detail
