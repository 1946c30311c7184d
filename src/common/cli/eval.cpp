// Evaluation: choosing the command, reading its options with CLI11, and the
// output of help, version and errors.
//
// CLI11 reads the options of the one command that the leading words chose;
// choosing the command, the messages, help and version are done here, since
// their behaviour (commands only before options, a default action, errors as
// "<program>: <message>" with a usage hint, "--help[=FMT]", conversions and
// their errors in term order) is not CLI11's.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>

#include "common/cli/cli.hpp"
#include "common/cli/internal.hpp"

namespace cli {

int exit_code(Outcome outcome) {
  switch (outcome) {
    case Outcome::ok:
    case Outcome::help:
    case Outcome::version:
      return 0;
    case Outcome::parse_error:
    case Outcome::term_error:
      return 124;
    case Outcome::exception:
      return 125;
  }
  return 125;
}

namespace detail {

namespace {

struct State {
  Path path;
  Env env;
};

std::ostream& out_of(const Eval_options& o) { return o.out ? *o.out : std::cout; }
std::ostream& err_of(const Eval_options& o) { return o.err ? *o.err : std::cerr; }

// "<main>: <message>", further lines of the message starting at the column
// after "<main>: ".
void print_error(std::ostream& err, const std::string& main, std::string_view message) {
  std::string indent(main.size() + 2, ' ');
  err << main << ": ";
  std::size_t start = 0;
  while (true) {
    std::size_t nl = message.find('\n', start);
    err << message.substr(start, nl == std::string_view::npos ? nl : nl - start);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
    err << "\n";
    if (start < message.size() && message[start] != '\n') err << indent;
  }
  err << "\n";
}

void print_usage_error(std::ostream& err, const Path& path, std::string_view message) {
  const std::string& main = path.front()->info.name;
  print_error(err, main, message);
  err << "Usage: " << synopsis(path) << "\n";
  std::string cmd;
  for (const Node* n : path) cmd += (cmd.empty() ? "" : " ") + n->info.name;
  if (path.size() > 1)
    err << "Try '" << cmd << " --help' or '" << main << " --help' for more information.\n";
  else
    err << "Try '" << cmd << " --help' for more information.\n";
}

std::string quoted_list(const std::vector<std::string>& words, std::string_view sep) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : std::string(sep)) + "'" + w + "'";
  return out;
}

std::vector<std::string> command_names(const Node& group) {
  std::vector<std::string> names;
  for (const auto& c : group.children) names.push_back(c->info.name);
  return names;
}

std::string command_alternatives(const Node& group) { return choice_text(command_names(group)); }

std::string cli11_names(const Arg& arg) {
  std::string out;
  for (const auto& n : arg.info.names) {
    if (!out.empty()) out += ",";
    out += (n.size() == 1 ? "-" : "--") + n;
  }
  return out;
}

// The message of a CLI11 error in the words of the rest of the layer.
std::string translate(const CLI::ParseError& e, const CLI::App& app,
                      const std::vector<std::pair<Arg_ptr, CLI::Option*>>& options) {
  if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
    std::vector<std::string> extras;
    bool positional_only = false;
    for (const std::string& word : app.remaining()) {
      if (word == "--" && !positional_only) {
        positional_only = true;
        continue;
      }
      if (!positional_only && is_option_like(word)) {
        std::string name =
            word.starts_with("--") ? word.substr(0, word.find('=')) : word.substr(0, 2);
        return "unknown option '" + name + "'.";
      }
      extras.push_back(word);
    }
    return "too many arguments, don't know what to do with " + quoted_list(extras, ", ");
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
    // An option at the end of the line that lacks its value.
    std::string what = e.what();
    for (const auto& [arg, option] : options) {
      std::string name = option->get_name();
      if (what.starts_with(name + ":"))
        return "option '" + display_name(*arg) + "' needs an argument";
    }
  }
  return e.what();
}

// CLI11 takes the word after an option as its value even when the word is
// itself an option; here, as the user would expect, "--prefix --other" is
// a missing value, and a value that starts with "-" is written
// "--prefix=-x". Gives the name of the first option left without a value.
const Arg* find_option(const Arg_list& args, std::string_view name) {
  for (const Arg_ptr& a : args)
    if (a->kind != Arg_kind::positional &&
        std::find(a->info.names.begin(), a->info.names.end(), name) != a->info.names.end())
      return a.get();
  return nullptr;
}

std::optional<std::string> option_missing_value(const Arg_list& args,
                                                const std::vector<std::string>& words) {
  auto find = [&](std::string_view name) { return find_option(args, name); };
  auto takes_next = [](const Arg* a) {
    return a && a->kind == Arg_kind::option && !a->optional_value;
  };
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w == "--") break;
    const Arg* needs = nullptr;
    if (w.starts_with("--")) {
      if (w.find('=') == std::string::npos && takes_next(find(w.substr(2))))
        needs = find(w.substr(2));
    } else if (is_option_like(w)) {
      // A cluster of short options: flags, then possibly one that takes
      // the rest of the word or the next word as its value.
      for (std::size_t k = 1; k < w.size(); ++k) {
        const Arg* a = find(w.substr(k, 1));
        if (!a || a->kind != Arg_kind::flag) {
          if (takes_next(a) && k + 1 == w.size()) needs = a;
          break;
        }
      }
    }
    if (!needs) continue;
    if (i + 1 < words.size() && !is_option_like(words[i + 1])) {
      ++i;
      continue;
    }
    return display_name(*needs);
  }
  return std::nullopt;
}

// CLI11 reads "--opt=" as "--opt" and takes the next word as its value;
// here the empty text after "=" is the value, given to CLI11 as a word of
// its own.
std::vector<std::string> with_empty_values(const Arg_list& args,
                                           const std::vector<std::string>& words) {
  std::vector<std::string> out;
  bool positional_only = false;
  for (const std::string& w : words) {
    positional_only = positional_only || w == "--";
    if (!positional_only && w.starts_with("--") && w.find('=') == w.size() - 1) {
      const Arg* a = find_option(args, std::string_view(w).substr(2, w.size() - 3));
      if (a && a->kind == Arg_kind::option && !a->optional_value) {
        out.push_back(w.substr(0, w.size() - 1));
        out.emplace_back();
        continue;
      }
    }
    out.push_back(w);
  }
  return out;
}

struct Parsed {
  std::map<const Arg*, std::vector<Occurrence>> occurrences;
};

// Reads the command's options and positional arguments; the error message
// when the words do not fit them.
std::expected<Parsed, std::string> read_args(const Arg_list& args,
                                             const std::vector<std::string>& words) {
  CLI::App app;
  app.set_help_flag();
  app.allow_extras(false);
  std::vector<std::pair<Arg_ptr, CLI::Option*>> options;
  Arg_list positionals;
  for (const Arg_ptr& arg : args) {
    CLI::Option* o = nullptr;
    switch (arg->kind) {
      case Arg_kind::flag:
        o = app.add_flag(cli11_names(*arg));
        break;
      case Arg_kind::option:
        o = app.add_option(cli11_names(*arg));
        if (arg->optional_value)
          o->expected(0, 1);
        else
          o->expected(1);
        break;
      case Arg_kind::positional:
        positionals.push_back(arg);
        continue;
    }
    o->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    options.emplace_back(arg, o);
  }
  std::stable_sort(positionals.begin(), positionals.end(),
                   [](const Arg_ptr& a, const Arg_ptr& b) { return a->position < b->position; });
  for (const Arg_ptr& arg : positionals) {
    CLI::Option* o = app.add_option("positional" + std::to_string(arg->position));
    o->expected(1);
    options.emplace_back(arg, o);
  }

  auto expanded = expand_long_options(args, words);
  if (!expanded) return std::unexpected(std::move(expanded.error()));
  if (auto name = option_missing_value(args, *expanded))
    return std::unexpected("option '" + *name + "' needs an argument");
  const std::vector<std::string> split = with_empty_values(args, *expanded);
  std::vector<std::string> reversed(split.rbegin(), split.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    return std::unexpected(translate(e, app, options));
  }

  Parsed parsed;
  for (const auto& [arg, option] : options) {
    auto& occs = parsed.occurrences[arg.get()];
    std::string name = display_name(*arg);
    for (const std::string& r : option->results()) {
      Occurrence occ{name, r};
      // CLI11 gives "true" for a flag without a value and "" for an option
      // whose value may be left out.
      if ((arg->kind == Arg_kind::flag && r == "true") || (arg->optional_value && r.empty()))
        occ.value.reset();
      occs.push_back(std::move(occ));
    }
  }
  return parsed;
}

Path path_of(const Selection& selection) {
  return std::static_pointer_cast<const State>(selection.state)->path;
}

}  // namespace

Selection select(const std::shared_ptr<const Node>& root, const std::vector<std::string>& argv,
                 const Eval_options& options) {
  Selection sel;
  auto state = std::make_shared<State>();
  state->path.push_back(root.get());
  std::size_t i = argv.empty() ? 0 : 1;
  const Node* node = root.get();
  while (node->is_group && i < argv.size() && !is_option_like(argv[i])) {
    const auto meant = names_meant(argv[i], command_names(*node));
    if (meant.size() != 1) {
      std::string message;
      if (meant.empty()) {
        message = "unknown command '" + argv[i] + "'.";
        if (!node->children.empty()) message += " Must be " + command_alternatives(*node) + ".";
      } else {
        message = "command '" + argv[i] + "' ambiguous and could be " + choice_text(meant);
      }
      print_usage_error(err_of(options), state->path, message);
      sel.done = Outcome::parse_error;
      return sel;
    }
    auto it = std::find_if(node->children.begin(), node->children.end(),
                           [&](const auto& c) { return c->info.name == meant.front(); });
    node = it->get();
    state->path.push_back(node);
    ++i;
  }

  Standard_args std_args = standard_args(*node, *root);
  Arg_list args = node->args;
  args.push_back(std_args.help);
  if (std_args.version) args.push_back(std_args.version);

  std::vector<std::string> words(argv.begin() + static_cast<std::ptrdiff_t>(i), argv.end());
  auto parsed = read_args(args, words);
  auto usage_error = [&](std::string_view message) {
    print_usage_error(err_of(options), state->path, message);
    sel.done = Outcome::parse_error;
    return sel;
  };
  if (!parsed) return usage_error(parsed.error());
  state->env.occurrences = std::move(parsed->occurrences);

  const auto& help = occurrences(state->env, *std_args.help);
  if (auto stop = check_occurrences(*std_args.help, help)) return usage_error(stop->message);
  if (!help.empty()) {
    if (help.front().value) {
      auto format = convert(help_format_conv(), *std_args.help, help.front());
      if (!format) return usage_error(format.error().message);
    }
    out_of(options) << manual_page(state->path);
    sel.done = Outcome::help;
    return sel;
  }
  if (std_args.version) {
    const auto& version = occurrences(state->env, *std_args.version);
    if (auto stop = check_occurrences(*std_args.version, version))
      return usage_error(stop->message);
    if (!version.empty()) {
      out_of(options) << *root->info.version << "\n";
      sel.done = Outcome::version;
      return sel;
    }
  }
  if (!node->term)
    return usage_error("required COMMAND name is missing, must be " + command_alternatives(*node) +
                       ".");

  if (state->path.size() > 1)
    for (const auto& c : state->path[state->path.size() - 2]->children)
      state->env.choice_names.push_back(c->info.name);
  sel.node = std::shared_ptr<const Node>(root, node);
  sel.env = std::shared_ptr<const Env>(state, &state->env);
  sel.state = state;
  return sel;
}

Outcome finish(const Selection& selection, const Stop& stop, const Eval_options& options) {
  Path path = path_of(selection);
  const std::string& main = path.front()->info.name;
  switch (stop.kind) {
    case Stop::Kind::help: {
      if (!stop.command) {
        out_of(options) << manual_page({path.front()});
        return Outcome::help;
      }
      if (path.size() > 1) {
        const Node* parent = path[path.size() - 2];
        for (const auto& c : parent->children) {
          if (c->info.name != *stop.command) continue;
          path.back() = c.get();
          out_of(options) << manual_page(path);
          return Outcome::help;
        }
      }
      print_error(err_of(options), main, "unknown command '" + *stop.command + "'.");
      return Outcome::term_error;
    }
    case Stop::Kind::parse_error:
      print_usage_error(err_of(options), path, stop.message);
      return Outcome::parse_error;
    case Stop::Kind::term_error:
      if (stop.usage)
        print_usage_error(err_of(options), path, stop.message);
      else
        print_error(err_of(options), main, stop.message);
      return Outcome::term_error;
  }
  return Outcome::term_error;
}

void report_exception(const Selection& selection, std::string_view what,
                      const Eval_options& options) {
  print_error(err_of(options), path_of(selection).front()->info.name,
              "internal error, uncaught exception:\n" + std::string(what));
}

}  // namespace detail

}  // namespace cli
