// Names written short: a command or a long option may be given by any
// beginning of its name that no other name shares, as cmdliner allows.
// CLI11 knows no such thing, and reads a flag given a value ("--yes=true")
// as the flag alone, so long options are brought to their whole names here
// before CLI11 sees them, and a flag's value is refused on the way.
#include <algorithm>

#include "common/cli/internal.hpp"

namespace cli::detail {

std::string choice_text(const std::vector<std::string>& words) {
  auto quoted = [](const std::string& w) { return "'" + w + "'"; };
  if (words.empty()) return {};
  if (words.size() == 1) return quoted(words[0]);
  std::string out = words.size() == 2 ? "either " : "one of ";
  for (std::size_t i = 0; i + 1 < words.size(); ++i) out += (i > 0 ? ", " : "") + quoted(words[i]);
  return out + " or " + quoted(words.back());
}

std::vector<std::string> names_meant(std::string_view word, const std::vector<std::string>& names) {
  if (word.empty()) return {};
  if (std::find(names.begin(), names.end(), word) != names.end()) return {std::string(word)};
  std::vector<std::string> begun;
  for (const auto& n : names)
    if (n.starts_with(word) && std::find(begun.begin(), begun.end(), n) == begun.end())
      begun.push_back(n);
  return begun;
}

std::expected<std::vector<std::string>, std::string> expand_long_options(
    const Arg_list& args, const std::vector<std::string>& words) {
  std::vector<std::string> long_names;
  for (const Arg_ptr& a : args)
    if (a->kind != Arg_kind::positional)
      for (const auto& n : a->info.names)
        if (n.size() > 1) long_names.push_back(n);
  auto arg_named = [&](const std::string& name) -> const Arg* {
    for (const Arg_ptr& a : args)
      if (std::find(a->info.names.begin(), a->info.names.end(), name) != a->info.names.end())
        return a.get();
    return nullptr;
  };

  std::vector<std::string> out;
  out.reserve(words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w == "--") {
      out.insert(out.end(), words.begin() + static_cast<std::ptrdiff_t>(i), words.end());
      break;
    }
    if (!w.starts_with("--")) {
      out.push_back(w);
      continue;
    }
    const auto eq = w.find('=');
    const std::string written = w.substr(2, eq == std::string::npos ? eq : eq - 2);
    const auto meant = names_meant(written, long_names);
    // An unknown option is reported by the parser, with the others.
    if (meant.empty() || written.empty()) {
      out.push_back(w);
      continue;
    }
    if (meant.size() > 1) {
      std::vector<std::string> options;
      for (const auto& n : meant) options.push_back("--" + n);
      return std::unexpected("option '--" + written + "' ambiguous and could be " +
                             choice_text(options));
    }
    const Arg* arg = arg_named(meant.front());
    if (arg->kind == Arg_kind::flag && eq != std::string::npos)
      return std::unexpected("option '" + display_name(*arg) +
                             "' is a flag, it cannot take the argument '" + w.substr(eq + 1) + "'");
    out.push_back("--" + meant.front() + (eq == std::string::npos ? "" : w.substr(eq)));
  }
  return out;
}

}  // namespace cli::detail
