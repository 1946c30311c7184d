/*
 * Walks a command line once, from left to right, calling the handler of each option as it is met.
 * The first problem or help request is kept as a Stop, which ends the loop; the message is built
 * from it afterwards. Handlers that ran before the stop are not undone. The table searched is the
 * caller's with the help options appended, and comparing it with the caller's own table tells an
 * added help option from a supplied one.
 */
#include "tools/watchrelay/arg_parse.hpp"

#include <optional>

#include <fmt/format.h>

namespace watchrelay::arg {
namespace {

// The first entry wins when a key occurs twice. The pointer refers into the given vector, which
// must outlive it unchanged.
const Spec* assoc(const std::vector<Spec>& speclist, std::string_view key) {
  for (const auto& spec : speclist)
    if (spec.key == key) return &spec;
  return nullptr;
}

// What ends a parse: an unknown option ("-help" and "--help" come here as
// unknown too, as in Arg), an option without its value, a value given to an
// option that takes none.
struct Unknown {
  std::string option;
};
struct Missing {
  std::string option;
};
struct Wrong {
  // The option is the whole argument as typed, such as "-u=1", and the value is the part after the
  // equals sign.
  std::string option, value, expected;
};
using Stop = std::variant<Unknown, Missing, Wrong>;

// A help option the caller defined keeps its own handler and text, since a key is added only when
// absent. The leading space in the text makes the usage line show two spaces after the key.
std::vector<Spec> add_help(const std::vector<Spec>& speclist) {
  std::vector<Spec> all = speclist;
  for (const char* key : {"-help", "--help"})
    if (!assoc(speclist, key)) all.push_back(Spec{key, Unit{}, " Display this list of options"});
  return all;
}

bool is_help(const Stop& stop) {
  const auto* unknown = std::get_if<Unknown>(&stop);
  return unknown && (unknown->option == "-help" || unknown->option == "--help");
}

}  // namespace

std::string usage_string(const std::vector<Spec>& speclist, std::string_view usage_msg) {
  std::string text = fmt::format("{}\n", usage_msg);
  for (const auto& spec : add_help(speclist))
    if (!spec.doc.empty()) text += fmt::format("  {} {}\n", spec.key, spec.doc);
  return text;
}

Parse_result parse(const std::vector<std::string>& argv, const std::vector<Spec>& speclist,
                   const std::function<void(const std::string&)>& anon_fun,
                   std::string_view usage_msg) {
  const std::vector<Spec> specs = add_help(speclist);
  std::optional<Stop> stop;
  for (std::size_t current = 1; current < argv.size() && !stop; ++current) {
    const std::string& s = argv[current];
    if (s.empty() || s[0] != '-') {
      anon_fun(s);
      continue;
    }
    const Spec* spec = assoc(specs, s);
    std::optional<std::string> follow;
    if (!spec) {
      // "--opt=value": the key up to the first '='.
      const std::size_t eq = s.find('=');
      // Splits at the first equals sign, so "--long=x=y" gives the key "--long" and the value
      // "x=y", and "-s=" gives an empty value.
      if (eq != std::string::npos) spec = assoc(specs, std::string_view(s).substr(0, eq));
      if (!spec) {
        stop = Unknown{s};
        break;
      }
      follow = s.substr(eq + 1);
    }
    if (const auto* unit = std::get_if<Unit>(&spec->action)) {
      // Tested ahead of the help case, so "--help=x" is a wrong argument and not a help request.
      if (follow) {
        stop = Wrong{s, *follow, "no argument"};
      } else if (!assoc(speclist, spec->key)) {
        stop = Unknown{spec->key};  // an added help option
      } else {
        unit->f();
      }
    } else {
      const auto& string = std::get<String>(spec->action);
      if (follow) {
        string.f(*follow);
      } else if (current + 1 < argv.size()) {
        // Consumes the next argument whatever it looks like: in "-s -u", "-u" becomes the value
        // and is not run as an option.
        string.f(argv[++current]);
      } else {
        stop = Missing{s};
      }
    }
  }
  if (!stop) return {Status::parsed, {}};

  const std::string& progname = argv.front();  // a stop needs an argument after it
  std::string message;
  // A help request matches none of these branches, so its message is the usage text alone.
  if (const auto* unknown = std::get_if<Unknown>(&*stop); unknown && !is_help(*stop))
    message = fmt::format("{}: unknown option '{}'.\n", progname, unknown->option);
  else if (const auto* missing = std::get_if<Missing>(&*stop))
    message = fmt::format("{}: option '{}' needs an argument.\n", progname, missing->option);
  else if (const auto* wrong = std::get_if<Wrong>(&*stop))
    message = fmt::format("{}: wrong argument '{}'; option '{}' expects {}.\n", progname,
                          wrong->value, wrong->option, wrong->expected);
  message += usage_string(speclist, usage_msg);
  return {is_help(*stop) ? Status::help : Status::bad, std::move(message)};
}

}  // namespace watchrelay::arg
