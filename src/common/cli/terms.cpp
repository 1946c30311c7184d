// Converters and the argument terms that are not templates.
#include <algorithm>
#include <stdexcept>

#include "common/cli/cli.hpp"
#include "common/cli/internal.hpp"
#include "common/platform/files.hpp"

namespace cli {

std::string quote(std::string_view text) { return "`" + std::string(text) + "'"; }

std::string err_no(std::string_view kind, std::string_view text) {
  return "no " + std::string(kind) + " " + quote(text);
}

std::string err_not_dir(std::string_view text) { return quote(text) + " is not a directory"; }

// Joins the words as prose: nothing for an empty list, "either a or b" for two, "one of a, b or c"
// for three. With `quoted` false the result is markup that still has to go through render_markup;
// the words are escaped so that a ')' in one cannot close its "$(b," early.
std::string alternatives_text(const std::vector<std::string>& words, bool quoted) {
  auto q = [&](const std::string& w) { return quoted ? quote(w) : "$(b," + escape(w) + ")"; };
  if (words.empty()) return {};
  if (words.size() == 1) return q(words[0]);
  if (words.size() == 2) return "either " + q(words[0]) + " or " + q(words[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    if (i > 0) out += ", ";
    out += q(words[i]);
  }
  return out + " or " + q(words.back());
}

Conv<std::string> string_conv() {
  return {[](const std::string& text) -> base::Result<std::string> { return text; }, "VAL"};
}

// Existence is asked first so that a missing path and a path of another kind get different
// messages. When a query itself fails, its own error is passed on instead.
Conv<std::string> dir_conv() {
  return {[](const std::string& text) -> base::Result<std::string> {
            auto exists = platform::files::exists(text);
            if (!exists) return std::unexpected(exists.error());
            if (!*exists) return base::fail(err_no("directory", text));
            auto is_dir = platform::files::is_directory(text);
            if (!is_dir) return std::unexpected(is_dir.error());
            if (!*is_dir) return base::fail(err_not_dir(text));
            return text;
          },
          "DIR"};
}

namespace detail {

// Prefers the first name longer than one character, wherever it stands: {"q", "quiet"} gives
// "--quiet", {"v"} gives "-v". An option must have at least one name here, which make_arg
// enforces.
std::string display_name(const Arg& arg) {
  if (arg.kind == Arg_kind::positional) return arg.info.docv;
  auto names = arg.info.names;
  auto long_name =
      std::find_if(names.begin(), names.end(), [](const std::string& n) { return n.size() > 1; });
  if (long_name != names.end()) return "--" + *long_name;
  return "-" + names.front();
}

// A lone "-" does not count, so it can be used as an ordinary value; "--" and "-5" do count.
bool is_option_like(std::string_view word) { return word.size() > 1 && word[0] == '-'; }

Arg_ptr make_arg(Info info, Arg_kind kind, std::string_view conv_docv) {
  // The two sides differ exactly when a positional argument has names or an option or flag has
  // none. Both are mistakes in the program's own definitions, hence an exception and not a Stop.
  if ((kind == Arg_kind::positional) != info.names.empty())
    throw std::invalid_argument("cli: options need names and positional arguments none");
  // Names are stored without dashes, since display_name puts them in front.
  for (const auto& n : info.names)
    if (n.empty() || n[0] == '-') throw std::invalid_argument("cli: bad option name '" + n + "'");
  auto arg = std::make_shared<Arg>();
  // A flag takes no value, so it gets no placeholder from the converter.
  if (info.docv.empty() && kind != Arg_kind::flag) info.docv = conv_docv;
  if (info.docs.empty())
    info.docs = std::string(kind == Arg_kind::positional ? s_arguments : s_options);
  arg->info = std::move(info);
  arg->kind = kind;
  return arg;
}

// Duplicates are found by pointer, not by name: one Arg shared by several terms is listed once,
// while two separately made Args with equal names both stay. The order of first appearance is
// kept.
Arg_list merge_args(const std::vector<const Arg_list*>& lists) {
  Arg_list out;
  for (const Arg_list* list : lists)
    for (const Arg_ptr& a : *list)
      if (std::find(out.begin(), out.end(), a) == out.end()) out.push_back(a);
  return out;
}

Stop parse_error(std::string message) {
  return Stop{Stop::Kind::parse_error, std::move(message), true, Help_format::auto_, {}};
}

// An empty name for a positional argument leaves the message bare; the name "DIR" gives "DIR
// argument: " in front of it.
Stop conversion_error(const Arg& arg, const std::string& name, const std::string& message) {
  if (arg.kind == Arg_kind::positional)
    return parse_error(name.empty() ? message : name + " argument: " + message);
  return parse_error("option '" + name + "': " + message);
}

Stop missing_required(const Arg& arg) {
  return parse_error("required option '" + display_name(arg) + "' is missing");
}

// Reports the first problem found, or nullopt when the occurrences fit the kind of argument. Terms
// call this before they use the occurrences. A repeat is reported under the name of the last
// occurrence, which can differ from the first when an argument has several names.
std::optional<Stop> check_occurrences(const Arg& arg, const std::vector<Occurrence>& occs) {
  if (occs.size() > 1 && !arg.repeatable)
    return parse_error("option '" + occs.back().name + "' cannot be repeated");
  for (const Occurrence& occ : occs) {
    if (arg.kind == Arg_kind::flag && occ.value)
      return parse_error("option '" + occ.name + "' is a flag, it cannot take the argument '" +
                         *occ.value + "'");
    if (arg.kind == Arg_kind::option && !occ.value && !arg.optional_value)
      return parse_error("option '" + occ.name + "' needs an argument");
  }
  return std::nullopt;
}

const std::vector<Occurrence>& occurrences(const Env& env, const Arg& arg) {
  // An argument that was not given has no entry in the map; the static empty vector lets the
  // function return a reference for it too.
  static const std::vector<Occurrence> none;
  // The key is the address of the Arg, so a lookup has to use the same object that the term lists,
  // not an equal copy.
  auto it = env.occurrences.find(&arg);
  return it == env.occurrences.end() ? none : it->second;
}

const std::vector<std::string>& choice_names(const Env& env) { return env.choice_names; }

namespace {

// A flag read as the number of its occurrences.
Term<int> counted_flag(Info info, bool repeatable) {
  auto base = make_arg(std::move(info), Arg_kind::flag, "");
  // The flag is changed on a copy, before that copy is shared. The term's argument list and the
  // lambda then hold the same pointer, which the lookup in occurrences depends on.
  auto arg = std::make_shared<Arg>(*base);
  arg->repeatable = repeatable;
  Arg_ptr a = arg;
  return Term<int>({a}, [a](const Env& env) -> Partial<int> {
    const auto& occs = occurrences(env, *a);
    if (auto stop = check_occurrences(*a, occs)) return std::unexpected(std::move(*stop));
    return static_cast<int>(occs.size());
  });
}

}  // namespace

}  // namespace detail

Term<bool> flag(Info info) {
  // The count is 0 or 1 here, because a second occurrence of a flag that is not repeatable already
  // ends in a parse error.
  return app([](int n) { return n > 0; }, detail::counted_flag(std::move(info), false));
}

Term<int> flag_count(Info info) { return detail::counted_flag(std::move(info), true); }

namespace detail {

Conv<Help_format> help_format_conv() {
  return enum_conv<Help_format>({{"auto", Help_format::auto_},
                                 {"pager", Help_format::pager},
                                 {"groff", Help_format::groff},
                                 {"plain", Help_format::plain}});
}

}  // namespace detail

namespace {

// The words repeat those of help_format_conv and must be changed together with them. "$(docv)" is
// left for render_markup to fill in.
std::string help_formats_doc() {
  return "The value $(docv) must be " +
         alternatives_text({"auto", "pager", "groff", "plain"}, false) +
         "; every format shows the manual as plain text.";
}

}  // namespace

Term<Help_format> man_format_t() {
  // Help_format::pager is the value when the option is absent; the "pager" at the end of Info
  // states the same default as text, so the two have to agree.
  return opt(detail::help_format_conv(), Help_format::pager,
             Info{{"man-format"},
                  "FMT",
                  "Show output in format $(docv). " + help_formats_doc(),
                  std::string(s_common_options),
                  "pager"});
}

Term<std::vector<std::string>> choice_names_t() {
  // The empty argument list means that this term adds nothing to the command line; it only reads
  // what the environment already holds.
  return Term<std::vector<std::string>>(
      {}, [](const detail::Env& env) -> detail::Partial<std::vector<std::string>> {
        return detail::choice_names(env);
      });
}

// Builds four arguments and folds them into one Log_options. `docs` is copied into each Info, so
// it must not be moved from along the way.
Term<Log_options> log_options_t(std::string docs) {
  using Level = std::optional<logs::Level>;
  // An empty optional stands for "auto" and is also the default, so leaving the option out and
  // writing "--color=auto" give the same result.
  auto color = opt(enum_conv<std::optional<Style_renderer>>({{"auto", std::nullopt},
                                                             {"always", Style_renderer::ansi},
                                                             {"never", Style_renderer::plain}}),
                   std::optional<Style_renderer>(),
                   Info{{"color"},
                        "WHEN",
                        "Colorize the output. $(docv) must be " +
                            alternatives_text({"auto", "always", "never"}, false) + ".",
                        docs,
                        "auto"});
  auto quiet = flag(Info{{"q", "quiet"},
                         "",
                         "Be quiet. Takes over $(b,-v) and $(b,--verbosity).",
                         docs,
                         std::nullopt});
  auto verbosity =
      opt(enum_conv<Level>({{"quiet", std::nullopt},
                            {"error", logs::Level::error},
                            {"warning", logs::Level::warning},
                            {"info", logs::Level::info},
                            {"debug", logs::Level::debug}}),
          Info{{"verbosity"},
               "LEVEL",
               "Be more or less verbose. $(docv) must be " +
                   alternatives_text({"quiet", "error", "warning", "info", "debug"}, false) +
                   ". Takes over $(b,-v).",
               docs,
               "warning"});
  auto verbose =
      flag_count(Info{{"v", "verbose"},
                      "",
                      "Increase verbosity. Repeatable, but more than twice does not bring more.",
                      docs,
                      std::nullopt});
  // The first rule that applies wins: quiet, then an explicit verbosity, then the count of -v.
  // With "-v --verbosity=error" the level is error; with no option it is warning, with "-v" info,
  // and with "-vv" or more debug. The lambda's parameters must stay in the order of the terms
  // passed after it.
  auto level = app(
      [](bool quiet, std::optional<Level> verbosity, int verbose) -> Level {
        if (quiet) return std::nullopt;
        // Only the outer layer is tested, so "--verbosity=quiet" returns an empty Level here and
        // does not fall through to the -v count.
        if (verbosity) return *verbosity;
        if (verbose == 0) return logs::Level::warning;
        return verbose == 1 ? logs::Level::info : logs::Level::debug;
      },
      quiet, verbosity, verbose);
  return app(
      [](std::optional<Style_renderer> style, Level level) {
        return Log_options{style, level};
      },
      color, level);
}

namespace detail {

Standard_args standard_args(const Node& node, const Node& main) {
  Standard_args out;
  auto help = std::make_shared<Arg>(
      *make_arg(Info{{"help"},
                     "FMT",
                     "Show this help in format $(docv). " + help_formats_doc(),
                     node.info.sdocs,
                     std::nullopt},
                Arg_kind::option, "FMT"));
  // Lets "--help" stand without a value, which check_occurrences would otherwise reject for an
  // option; "auto" is then the value, as if "--help=auto" had been written.
  help->optional_value = true;
  help->value_default = "auto";
  out.help = help;
  // Whether there is a version argument depends on the main node, while the section it is listed
  // in comes from the node being shown.
  if (main.info.version)
    out.version =
        make_arg(Info{{"version"}, "", "Show version information.", node.info.sdocs, std::nullopt},
                 Arg_kind::flag, "");
  return out;
}

}  // namespace detail

}  // namespace cli
