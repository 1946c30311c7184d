/*
 * Builds the report texts as strings and leaves the writing to the caller. Lists share one
 * bracketed form, the argument report is laid out by the pretty printer, and the failure text
 * imitates the way OCaml prints a Unix error.
 */
#include "tools/watchrelay/report.hpp"

#include <fmt/format.h>

#include "common/base/ocaml_escape.hpp"
#include "common/base/pretty.hpp"
#include "common/base/strings.hpp"

namespace watchrelay {

std::string list_pp(const std::vector<std::string>& list) {
  return "[" + base::join(list, "; ") + "]";
}

std::string args_report(const Args& args) {
  const std::string fields[] = {
      fmt::format("recursive={};", args.recursive ? "true" : "false"),
      fmt::format("event={};", list_pp(args.events)),
      fmt::format("include={};", list_pp(args.includes)),
      fmt::format("exclude={};", list_pp(args.excludes)),
      fmt::format("exclude_auto_added={};", list_pp(exclude_auto_added)),
      fmt::format("paths={}", list_pp(args.paths)),
  };
  // Each field is one unbreakable text, so a line can break between fields but not inside a list.
  // A field wider than the line overruns it.
  base::Pretty pp(78);
  pp.newline().text("watchrelay args = (").open(base::Pretty::Box::hov);
  bool first = true;
  for (const auto& field : fields) {
    if (!first) pp.brk();
    pp.text(field);
    first = false;
  }
  pp.close().text(")").newline();
  return pp.finish();
}

std::string location_report(const Location& location) {
  return fmt::format("inotifywait loc = {}\n", location.program);
}

std::string argv_report(const std::vector<std::string>& argv) {
  // An empty vector has no first element to skip, and begin() + 1 would then be invalid, so the
  // range is made empty and prints as [].
  const std::vector<std::string> rest(argv.empty() ? argv.end() : argv.begin() + 1, argv.end());
  return fmt::format("inotifywait args = {}\n", list_pp(rest));
}

std::string unix_error(std::string_view code_name, int code, std::string_view call,
                       std::string_view argument) {
  const std::string name =
      code_name.empty() ? fmt::format("EUNKNOWNERR {}", code) : std::string(code_name);
  return fmt::format("Unix.Unix_error(Unix.{}, {}, {})", name, base::ocaml_quoted(call),
                     base::ocaml_quoted(argument));
}

}  // namespace watchrelay
