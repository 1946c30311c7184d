// The command-line layer: declarative terms, commands and command groups in
// the cmdliner style, parsed with CLI11 and evaluated after parsing.
//
// A term declares the arguments it reads and yields a value when it is
// evaluated; terms compose with `app`, which evaluates its terms left to
// right and then applies the function, so a term can have effects (set up
// logging, end the process) that happen in a fixed order once the whole
// command line has been read. Argument values are converted when their term
// is evaluated, so a bad value is reported in that order too.
//
// Evaluation prints help and version on standard output, command-line errors
// on standard error as "<program>: <message>" followed by a usage hint, and
// gives 0 for success, help and version, 124 for command-line and term
// errors and 125 for an exception escaping a term (when catching is on).
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "common/base/result.hpp"
#include "common/log/log.hpp"

namespace cli {

// The value of a term that yields nothing (an action returning void).
struct Unit {
  bool operator==(const Unit&) const = default;
};

// The manual format of "--help[=FMT]" and "--man-format=FMT". Every format
// renders the manual as plain text on standard output.
enum class Help_format { auto_, pager, groff, plain };

// ---------------------------------------------------------------------------
// Manual text

// Manual markup is rendered as plain text: "$(mname)" is the program (main
// command) name, "$(tname)" the command's name, "$(docv)" the argument's
// metavariable, "$(b,text)" and "$(i,text)" the text itself. A backslash
// escapes "$", "(", ")" and "\".
struct Markup_names {
  std::string mname;
  std::string tname;
  std::string docv;
};
std::string render_markup(std::string_view text, const Markup_names& names);

// Escapes text so that the markup renders it as written.
std::string escape(std::string_view text);

struct Section {
  std::string name;
};
struct Paragraph {
  std::string text;
};
using Man_block = std::variant<Section, Paragraph>;

// Section names where the layer documents arguments by default.
inline constexpr std::string_view s_arguments = "ARGUMENTS";
inline constexpr std::string_view s_options = "OPTIONS";
inline constexpr std::string_view s_common_options = "COMMON OPTIONS";

// ---------------------------------------------------------------------------
// Converters

// Turns the text of an argument into a value, or an error message such as
// "no directory `x'" that is reported for the argument with exit code 124.
template <class T>
struct Conv {
  std::function<base::Result<T>(const std::string& text)> parse;
  std::string docv;  // the metavariable when the argument names none
};

// "`text'", the quoting of converter messages.
std::string quote(std::string_view text);
// "no <kind> `text'".
std::string err_no(std::string_view kind, std::string_view text);
// "`text' is not a directory".
std::string err_not_dir(std::string_view text);

// Any text.
Conv<std::string> string_conv();
// The name of an existing directory, kept as written.
Conv<std::string> dir_conv();

// One of the given words, matched exactly; other texts give "invalid value
// `x', expected one of `a', `b' or `c'" (or "expected either `a' or `b'").
template <class T>
Conv<T> enum_conv(std::vector<std::pair<std::string, T>> alternatives);

// "one of `a', `b' or `c'" / "either `a' or `b'" / "`a'": the alternatives
// as named in enumeration messages (`quoted` false leaves the quotes out and
// wraps each in "$(b,...)" for manual text).
std::string alternatives_text(const std::vector<std::string>& words, bool quoted = true);

// ---------------------------------------------------------------------------
// Arguments

// The description of an argument. A name of one character is a short
// option ("-v"), a longer one a long option ("--verbose"); names are given
// without dashes. Positional arguments have no names.
struct Info {
  std::vector<std::string> names;
  std::string docv;                   // the metavariable; the converter's when empty
  std::string doc;                    // manual text; "$(docv)" names the metavariable
  std::string docs;                   // manual section; "OPTIONS" or "ARGUMENTS" when empty
  std::optional<std::string> absent;  // shown as "(absent=...)" in the manual
};

namespace detail {

struct Stop;
struct Env;

enum class Arg_kind { flag, option, positional };

// A declared argument; terms refer to it by address.
struct Arg {
  Info info;
  Arg_kind kind = Arg_kind::option;
  bool repeatable = false;                   // several occurrences allowed
  bool required = false;                     // an absent option is a usage error
  bool optional_value = false;               // "--opt" alone is allowed ("--help[=FMT]")
  std::optional<std::string> value_default;  // shown as "(default=...)"
  std::size_t position = 0;                  // of a positional argument
};
using Arg_ptr = std::shared_ptr<const Arg>;
using Arg_list = std::vector<Arg_ptr>;

// One occurrence of an argument on the command line: its value, absent
// when an option was given without one.
struct Occurrence {
  std::string name;  // the option name as documented ("--dir"), or the docv
  std::optional<std::string> value;
};

// How an evaluation stops before yielding a value.
struct Stop {
  enum class Kind { help, parse_error, term_error } kind = Kind::term_error;
  std::string message;  // the errors' text
  bool usage = false;   // a term error printed with the usage hint
  Help_format format = Help_format::auto_;
  std::optional<std::string> command;  // help: a sibling command's page
};

template <class T>
using Partial = std::expected<T, Stop>;

// The parsed command line during evaluation.
const std::vector<Occurrence>& occurrences(const Env& env, const Arg& arg);
const std::vector<std::string>& choice_names(const Env& env);

Arg_list merge_args(const std::vector<const Arg_list*>& lists);
Stop parse_error(std::string message);
// "option '--dir': <message>" / "TOPIC argument: <message>".
Stop conversion_error(const Arg& arg, const std::string& name, const std::string& message);
// "required option '--prefix' is missing".
Stop missing_required(const Arg& arg);
// The checks shared by the argument terms: repetition, values given to a
// flag, missing values; the first problem as a parse error.
std::optional<Stop> check_occurrences(const Arg& arg, const std::vector<Occurrence>& occs);

template <class T>
struct Unit_if_void {
  using type = T;
};
template <>
struct Unit_if_void<void> {
  using type = Unit;
};

}  // namespace detail

// A term: the arguments it reads and how it yields its value.
template <class T>
class Term {
 public:
  using Eval_fn = std::function<detail::Partial<T>(const detail::Env&)>;

  Term(detail::Arg_list args, Eval_fn eval)
      : impl_(std::make_shared<const Impl>(Impl{std::move(args), std::move(eval)})) {}

  const detail::Arg_list& args() const { return impl_->args; }
  detail::Partial<T> evaluate(const detail::Env& env) const { return impl_->eval(env); }

 private:
  struct Impl {
    detail::Arg_list args;
    Eval_fn eval;
  };
  std::shared_ptr<const Impl> impl_;
};

// A term without arguments that yields `value` (cmdliner's `const`).
template <class T>
Term<T> const_(T value) {
  return Term<T>(
      {}, [value = std::move(value)](const detail::Env&) -> detail::Partial<T> { return value; });
}

// Evaluates the terms left to right, then applies `f` to their values
// (cmdliner's `const f $ a $ b ...`); a function returning void yields Unit.
template <class F, class... Ts>
auto app(F f, Term<Ts>... terms)
    -> Term<typename detail::Unit_if_void<std::invoke_result_t<F, Ts...>>::type> {
  using Raw = std::invoke_result_t<F, Ts...>;
  using R = typename detail::Unit_if_void<Raw>::type;
  auto args = detail::merge_args({&terms.args()...});
  return Term<R>(std::move(args),
                 [f = std::move(f), terms...](const detail::Env& env) -> detail::Partial<R> {
                   std::tuple<std::optional<Ts>...> values;
                   std::optional<detail::Stop> stop;
                   auto step = [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
                     if (stop) return;
                     auto v = std::get<I>(std::tie(terms...)).evaluate(env);
                     if (v)
                       std::get<I>(values).emplace(std::move(*v));
                     else
                       stop = std::move(v.error());
                   };
                   [&]<std::size_t... I>(std::index_sequence<I...>) {
                     (step(std::integral_constant<std::size_t, I>{}), ...);
                   }
                   (std::index_sequence_for<Ts...>{});
                   if (stop) return std::unexpected(std::move(*stop));
                   return std::apply(
                       [&](auto&... v) -> R {
                         if constexpr (std::is_void_v<Raw>) {
                           std::invoke(f, std::move(*v)...);
                           return Unit{};
                         } else {
                           return std::invoke(f, std::move(*v)...);
                         }
                       },
                       values);
                 });
}

// What a term can return through `ret` (cmdliner's `Term.ret`): a value, an
// error (printed as "<program>: <message>", with the usage hint when `usage`),
// or a request to show a manual: the main command's without a command name,
// else the page of the named command of the same group.
template <class T>
class Ret {
 public:
  static Ret ok(T value = T{}) { return Ret(std::move(value)); }
  static Ret error(std::string message, bool usage = false) {
    return Ret(detail::Stop{detail::Stop::Kind::term_error, std::move(message), usage,
                            Help_format::auto_, std::nullopt});
  }
  static Ret help(Help_format format, std::optional<std::string> command = std::nullopt) {
    return Ret(detail::Stop{detail::Stop::Kind::help, {}, false, format, std::move(command)});
  }
  detail::Partial<T> partial() && {
    if (auto* v = std::get_if<T>(&v_)) return std::move(*v);
    return std::unexpected(std::get<detail::Stop>(std::move(v_)));
  }

 private:
  explicit Ret(T value) : v_(std::move(value)) {}
  explicit Ret(detail::Stop stop) : v_(std::move(stop)) {}
  std::variant<T, detail::Stop> v_;
};

template <class T>
Term<T> ret(Term<Ret<T>> term) {
  return Term<T>(term.args(), [term](const detail::Env& env) -> detail::Partial<T> {
    auto r = term.evaluate(env);
    if (!r) return std::unexpected(std::move(r.error()));
    return std::move(*r).partial();
  });
}

// A flag: true when present. Given twice, or given a value, it is a usage
// error.
Term<bool> flag(Info info);
// A repeatable flag ("-v -v"): the number of occurrences.
Term<int> flag_count(Info info);

// An optional option with a default.
template <class T>
Term<T> opt(Conv<T> conv, T default_value, Info info);
// An optional option without a default: nullopt when absent.
template <class T>
Term<std::optional<T>> opt(Conv<T> conv, Info info);
// A required option: absence is the usage error "required option '--x' is
// missing", reported when the term is evaluated.
template <class T>
Term<T> required(Conv<T> conv, Info info);
// A repeatable option ("--component a --component b"): its values in order.
template <class T>
Term<std::vector<T>> opt_all(Conv<T> conv, Info info);
// The optional positional argument at `position` (0 for the first).
template <class T>
Term<std::optional<T>> pos(std::size_t position, Conv<T> conv, Info info);

// The option "--man-format=FMT" (default pager), documented in the
// section "COMMON OPTIONS".
Term<Help_format> man_format_t();
// The names of the commands of the group that the evaluated command belongs
// to, in the group's order (empty for a command evaluated on its own).
Term<std::vector<std::string>> choice_names_t();

// The log options: "--color=WHEN" (auto, always, never), "-q"/"--quiet",
// "--verbosity=LEVEL" (quiet, error, warning, info, debug) and the repeatable
// "-v"/"--verbose", documented in `docs`.
enum class Style_renderer { ansi, plain };
struct Log_options {
  std::optional<Style_renderer> style_renderer;  // nullopt: "--color=auto"
  std::optional<logs::Level> level;              // nullopt: logging off
  bool operator==(const Log_options&) const = default;
};
// The level is none with "-q"; else the "--verbosity" value ("quiet" being
// none); else warning, info with one "-v", debug with two or more.
Term<Log_options> log_options_t(std::string docs = std::string(s_common_options));

// ---------------------------------------------------------------------------
// Commands

struct Cmd_info {
  std::string name;
  std::string doc;  // the one-line documentation
  std::vector<Man_block> man;
  // "--version" prints the main command's version; without one the option
  // does not exist.
  std::optional<std::string> version;
  // The section documenting "--help" and "--version".
  std::string sdocs = std::string(s_common_options);
};

namespace detail {

struct Node {
  Cmd_info info;
  Arg_list args;                     // of the term (a group's default term)
  std::shared_ptr<const void> term;  // Term<T> of the owning Cmd<T>; null: none
  std::vector<std::shared_ptr<const Node>> children;
  bool is_group = false;
};

}  // namespace detail

// A command (cmdliner's `Cmd.v`) or a group of commands with an optional
// default term for when no command is given (`Cmd.group`).
template <class T>
class Cmd {
 public:
  Cmd(Cmd_info info, Term<T> term) {
    auto node = std::make_shared<detail::Node>();
    node->info = std::move(info);
    node->args = term.args();
    node->term = std::make_shared<const Term<T>>(std::move(term));
    node_ = std::move(node);
  }
  Cmd(Cmd_info info, std::vector<Cmd<T>> commands, std::optional<Term<T>> default_term) {
    auto node = std::make_shared<detail::Node>();
    node->info = std::move(info);
    node->is_group = true;
    if (default_term) {
      node->args = default_term->args();
      node->term = std::make_shared<const Term<T>>(std::move(*default_term));
    }
    for (auto& c : commands) node->children.push_back(c.node());
    node_ = std::move(node);
  }

  const std::string& name() const { return node_->info.name; }
  const std::shared_ptr<const detail::Node>& node() const { return node_; }

 private:
  std::shared_ptr<const detail::Node> node_;
};

template <class T>
Cmd<T> group(Cmd_info info, std::vector<Cmd<T>> commands, Term<T> default_term) {
  return Cmd<T>(std::move(info), std::move(commands), std::move(default_term));
}
// Without a default term, no command is the usage error "required COMMAND
// name is missing, ...".
template <class T>
Cmd<T> group(Cmd_info info, std::vector<Cmd<T>> commands) {
  return Cmd<T>(std::move(info), std::move(commands), std::nullopt);
}

// ---------------------------------------------------------------------------
// Evaluation

struct Eval_options {
  // When false, an exception escaping a term goes on to the caller.
  bool catch_exceptions = true;
  std::ostream* out = nullptr;  // help and version; standard output when null
  std::ostream* err = nullptr;  // errors; standard error when null
};

enum class Outcome { ok, help, version, parse_error, term_error, exception };

template <class T>
struct Eval_result {
  Outcome outcome = Outcome::ok;
  std::optional<T> value;  // with Outcome::ok
};

// 0 for ok, help and version; 124 for parse and term errors; 125 for an
// exception.
int exit_code(Outcome outcome);

namespace detail {

// The command selected by the arguments, and the parsed command line.
struct Selection {
  std::optional<Outcome> done;  // help, version or a parse error, handled
  std::shared_ptr<const Node> node;
  std::shared_ptr<const Env> env;
  std::shared_ptr<const void> state;  // keeps what `env` refers to
};

Selection select(const std::shared_ptr<const Node>& root, const std::vector<std::string>& argv,
                 const Eval_options& options);
// Prints what a stop asks for (help page, error) and gives its outcome.
Outcome finish(const Selection& selection, const Stop& stop, const Eval_options& options);
void report_exception(const Selection& selection, std::string_view what,
                      const Eval_options& options);

}  // namespace detail

// Evaluates the command against an argument vector whose first element is
// the program name (shown nowhere: messages name the main command).
template <class T>
Eval_result<T> eval_value(const Cmd<T>& cmd, const std::vector<std::string>& argv,
                          const Eval_options& options = {}) {
  detail::Selection sel = detail::select(cmd.node(), argv, options);
  if (sel.done) return {*sel.done, std::nullopt};
  const auto& term = *std::static_pointer_cast<const Term<T>>(sel.node->term);
  auto run = [&]() -> Eval_result<T> {
    auto r = term.evaluate(*sel.env);
    if (r) return {Outcome::ok, std::move(*r)};
    return {detail::finish(sel, r.error(), options), std::nullopt};
  };
  if (!options.catch_exceptions) return run();
  try {
    return run();
  } catch (const std::exception& e) {
    detail::report_exception(sel, e.what(), options);
  } catch (...) {
    detail::report_exception(sel, "unknown exception", options);
  }
  return {Outcome::exception, std::nullopt};
}

// Evaluates and gives the exit code of the outcome; the value is dropped.
template <class T>
int eval(const Cmd<T>& cmd, const std::vector<std::string>& argv,
         const Eval_options& options = {}) {
  return exit_code(eval_value(cmd, argv, options).outcome);
}

// ---------------------------------------------------------------------------
// Template definitions

template <class T>
Conv<T> enum_conv(std::vector<std::pair<std::string, T>> alternatives) {
  std::vector<std::string> words;
  for (const auto& [w, _] : alternatives) words.push_back(w);
  std::string expected = "expected " + alternatives_text(words);
  return Conv<T>{[alternatives = std::move(alternatives),
                  expected = std::move(expected)](const std::string& text) -> base::Result<T> {
                   for (const auto& [w, v] : alternatives)
                     if (w == text) return v;
                   return base::fail("invalid value " + quote(text) + ", " + expected);
                 },
                 "ENUM"};
}

namespace detail {

Arg_ptr make_arg(Info info, Arg_kind kind, std::string_view conv_docv);

template <class T>
Partial<T> convert(const Conv<T>& conv, const Arg& arg, const Occurrence& occ) {
  auto v = conv.parse(*occ.value);
  if (!v) return std::unexpected(conversion_error(arg, occ.name, v.error().message));
  return std::move(*v);
}

// The value of a single-valued option or positional: nullopt when absent.
template <class T>
Term<std::optional<T>> single(Conv<T> conv, Arg_ptr arg) {
  return Term<std::optional<T>>(
      {arg}, [conv = std::move(conv), arg](const Env& env) -> Partial<std::optional<T>> {
        const auto& occs = occurrences(env, *arg);
        if (auto stop = check_occurrences(*arg, occs)) return std::unexpected(std::move(*stop));
        if (occs.empty()) return std::optional<T>();
        auto v = convert(conv, *arg, occs.front());
        if (!v) return std::unexpected(std::move(v.error()));
        return std::optional<T>(std::move(*v));
      });
}

}  // namespace detail

template <class T>
Term<std::optional<T>> opt(Conv<T> conv, Info info) {
  auto arg = detail::make_arg(std::move(info), detail::Arg_kind::option, conv.docv);
  return detail::single(std::move(conv), std::move(arg));
}

template <class T>
Term<T> opt(Conv<T> conv, T default_value, Info info) {
  return app([d = std::move(default_value)](std::optional<T> v) { return v ? std::move(*v) : d; },
             opt(std::move(conv), std::move(info)));
}

template <class T>
Term<T> required(Conv<T> conv, Info info) {
  auto base_arg = detail::make_arg(std::move(info), detail::Arg_kind::option, conv.docv);
  auto arg = std::make_shared<detail::Arg>(*base_arg);
  arg->required = true;
  auto inner = detail::single(std::move(conv), arg);
  return Term<T>(inner.args(), [inner](const detail::Env& env) -> detail::Partial<T> {
    auto v = inner.evaluate(env);
    if (!v) return std::unexpected(std::move(v.error()));
    if (!*v) return std::unexpected(detail::missing_required(*inner.args().front()));
    return std::move(**v);
  });
}

template <class T>
Term<std::vector<T>> opt_all(Conv<T> conv, Info info) {
  auto base_arg = detail::make_arg(std::move(info), detail::Arg_kind::option, conv.docv);
  auto arg = std::make_shared<detail::Arg>(*base_arg);
  arg->repeatable = true;
  detail::Arg_ptr a = arg;
  return Term<std::vector<T>>(
      {a}, [conv = std::move(conv), a](const detail::Env& env) -> detail::Partial<std::vector<T>> {
        const auto& occs = detail::occurrences(env, *a);
        if (auto stop = detail::check_occurrences(*a, occs))
          return std::unexpected(std::move(*stop));
        std::vector<T> values;
        for (const auto& occ : occs) {
          auto v = detail::convert(conv, *a, occ);
          if (!v) return std::unexpected(std::move(v.error()));
          values.push_back(std::move(*v));
        }
        return values;
      });
}

template <class T>
Term<std::optional<T>> pos(std::size_t position, Conv<T> conv, Info info) {
  auto base_arg = detail::make_arg(std::move(info), detail::Arg_kind::positional, conv.docv);
  auto arg = std::make_shared<detail::Arg>(*base_arg);
  arg->position = position;
  return detail::single(std::move(conv), std::move(arg));
}

}  // namespace cli
