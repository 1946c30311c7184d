/*
 * Builds the variable lists of one component and expands templates with them. The names of all
 * components are computed once per phase into a global context; an interpreter then takes a fresh
 * temporary directory, the component's own paths and the share directories of the components it
 * depends on. Two lists come out of this, one for plain text and one for paths, and the two
 * evaluation methods differ in which list they read and in whether the result is parsed as a path.
 * A failure while building stops the chain as a progress value, whereas a failure while expanding
 * is thrown.
 */
#include "installer/runner/path_eval.hpp"

#include <stdexcept>

#include "common/base/pretty.hpp"
#include "common/base/strings.hpp"
#include "common/log/log.hpp"
#include "common/platform/temp.hpp"
#include "installer/runner/error_handling.hpp"
#include "installer/runner/os_utils.hpp"

namespace velq_install_runner::path_eval {

namespace {

namespace registry = velq_install_register::registry;
namespace register_types = velq_install_register::register_types;
using velq_install_api::Abi_v2;

// The step only hands each component's name on, so the order of the result is the order in which
// the registry visits components for this phase. A circular dependency comes back as a Stop.
fp::t<std::vector<std::string>> names_in_order(const registry::t& reg, phase p) {
  const auto step = [](const velq_install_api::Component& c) -> fp::t<std::string> {
    return fp::Proceed<std::string>{c.component_name, patheval_fatal_log};
  };
  return registry::eval_in_phase(reg, register_types::Every_component{}, p, step,
                                 patheval_fatal_log);
}

// Gives the two share variables of one component. The owner selects the directory and the key
// prefix selects the variable name, so the same directory can be reached as "_:share-abi" and
// under the component's own name. With the source directory "C:\sg", owner "staging-ocamlrun" and
// Windows_x86_64, the second value is "C:\sg\staging-ocamlrun\windows_x86_64".
Variables share_pairs(std::string_view owner, std::string_view key_prefix, Abi_v2 abi,
                      const path_location::staging_files_source_t& source, base::PathStyle style) {
  using path_location::Abi_generic;
  using path_location::Abi_specific;
  const std::string k(key_prefix);
  return {
      {k + ":share-generic",
       path_location::absdir_staging_files(owner, Abi_generic{}, source,
                                           os_utils::install_files_owner::Component_files, style)},
      {k + ":share-abi",
       path_location::absdir_staging_files(owner, Abi_specific{abi}, source,
                                           os_utils::install_files_owner::Component_files, style)},
  };
}

// Turns a failed directory creation into a Stop, so that callers can bind on it and build no
// interpreter without a directory.
fp::t<std::string> private_tmp_dir(std::string_view parent) {
  return error_handling::map_msg_error_to_progress(
      platform::temp::make_dir("path_eval_%s", parent, true));
}

Variables base_pairs(const std::string& tmp, std::string_view name, Abi_v2 abi,
                     const path_location::staging_files_source_t& source, std::string_view prefix,
                     std::string_view archive, base::PathStyle style) {
  Variables pairs{{"tmp", tmp}, {"prefix", std::string(prefix)}, {"archive", std::string(archive)}};
  // "_" stands for the component being evaluated, which lets a template name its own share
  // directories without knowing the component's name.
  for (auto& pair : share_pairs(name, "_", abi, source, style)) pairs.push_back(std::move(pair));
  return pairs;
}

// The last "%{...}%" (no "}" inside) that starts on the first line.
std::optional<std::string> unresolved_expression(std::string_view text) {
  // Without a newline, find gives npos and the minimum is the text's size, so the whole text
  // counts as the first line.
  const std::size_t first_line_end = std::min(text.find('\n'), text.size());
  std::optional<std::string> found;
  for (std::size_t start = text.find("%{");
       start != std::string_view::npos && start < first_line_end;
       start = text.find("%{", start + 1)) {
    // Only the nearest "}" counts and a "%" must follow it. In "%{a} %{b}%" the first start finds
    // "}" before a space and is passed over, while the second gives "%{b}%". The closing part may
    // lie beyond the first line, as only the start is limited to it.
    const std::size_t close = text.find('}', start + 2);
    if (close != std::string_view::npos && close + 1 < text.size() && text[close + 1] == '%')
      found = std::string(text.substr(start, close + 2 - start));
  }
  return found;
}

std::string unresolved_message(const std::string& expression, const Variables& variables) {
  base::Pretty p;
  p.text("There was at least one unresolved expression: " + expression +
         ". Only the following components are visible: ");
  p.open(base::Pretty::Box::hov, 1).text("[");
  for (std::size_t i = 0; i < variables.size(); ++i) {
    if (i > 0) p.text(";").brk();
    // Only names are listed, not values, in the order in which the variables are tried.
    p.text(variables[i].first);
  }
  p.text("]").close();
  return p.finish();
}

}  // namespace

void patheval_fatal_log(std::string_view id, std::string_view message) {
  // Checked first so that no styled strings are built when error lines are switched off.
  if (!logs::enabled(logs::Level::error)) return;
  logs::msg(logs::Level::error, fp::styled_fatal_id(id) + " " + fp::styled_fatal_message(message));
}

std::string expand(const Variables& variables, std::string_view text) {
  std::string current(text);
  // Variables are replaced one after another over the whole text, so order matters: a value that
  // itself contains "%{x}%" is expanded when x comes later in the list. When a name occurs twice,
  // the first pair wins, because nothing is left for the second to replace.
  for (const auto& [name, value] : variables)
    current = base::replace_all(current, "%{" + name + "}%", value);
  // The search runs on the expanded text, so what it finds is an expression that no variable
  // matched.
  if (const auto expression = unresolved_expression(current))
    throw std::runtime_error(unresolved_message(*expression, variables));
  return current;
}

fp::t<Global_context> Global_context::create(const velq_install_register::registry::t& reg,
                                             phase p) {
  return fp::bind(
      names_in_order(reg, p),
      [&](std::vector<std::string> names, const fp::fatallog&) -> fp::t<Global_context> {
        // The context keeps a pointer to the registry and not a copy, so the registry must outlive
        // each context made from it.
        Global_context context{
            {{"components:all", base::join(names, " ")}}, {}, platform::temp::default_dir(), &reg};
        return fp::Proceed<Global_context>{std::move(context), patheval_fatal_log};
      });
}

fp::t<Interpreter> Interpreter::create(const Global_context& context, phase p,
                                       std::string_view component_name, Abi_v2 target_abi,
                                       const path_location::staging_files_source_t& source,
                                       std::string_view prefix, std::string_view archive,
                                       base::PathStyle style) {
  // The lambdas below capture the parameters and locals by reference, so they must run before this
  // method returns. The interpreter itself holds copies and does not depend on the context
  // afterwards.
  return fp::bind(private_tmp_dir(context.tmp_dir), [&](std::string tmp, const fp::fatallog&) {
    const Variables pairs =
        base_pairs(tmp, component_name, target_abi, source, prefix, archive, style);
    const auto step = [&](const velq_install_api::Component& c) -> fp::t<Variables> {
      return fp::Proceed<Variables>{
          share_pairs(c.component_name, c.component_name, target_abi, source, style),
          patheval_fatal_log};
    };
    // The selection starts from the component itself and includes it, so its share directories are
    // also visible under its own name. Which other components are visible depends on the phase,
    // since install and uninstall dependencies are separate.
    const auto dependencies = registry::eval_in_phase(
        *context.registry, register_types::Named_components{{std::string(component_name)}}, p, step,
        patheval_fatal_log);
    return fp::bind(
        dependencies, [&](std::vector<Variables> lists, const fp::fatallog&) -> fp::t<Interpreter> {
          Interpreter interpreter;
          interpreter.style = style;
          interpreter.text_variables = context.global_vars;
          // "name" goes into the text list only, because a component's name is not a path; the
          // path evaluation therefore reports "%{name}%" as unresolved.
          interpreter.text_variables.emplace_back("name", std::string(component_name));
          interpreter.path_variables = context.global_pathonly_vars;
          // Both lists get the same pairs after their own globals: first the component's pairs,
          // then one group for each visible component.
          for (auto* list : {&interpreter.text_variables, &interpreter.path_variables}) {
            list->insert(list->end(), pairs.begin(), pairs.end());
            for (const Variables& dependency : lists)
              list->insert(list->end(), dependency.begin(), dependency.end());
          }
          return fp::Proceed<Interpreter>{std::move(interpreter), patheval_fatal_log};
        });
  });
}

fp::t<Interpreter> Interpreter::create_minimal(std::string_view component_name, Abi_v2 target_abi,
                                               const path_location::staging_files_source_t& source,
                                               std::string_view prefix, std::string_view archive,
                                               base::PathStyle style) {
  return fp::bind(private_tmp_dir(platform::temp::default_dir()),
                  [&](std::string tmp, const fp::fatallog&) -> fp::t<Interpreter> {
                    Interpreter interpreter;
                    interpreter.style = style;
                    interpreter.text_variables = {{"name", std::string(component_name)}};
                    // The component's share directories are present only under "_" here. With no
                    // registry consulted, "%{staging-ocamlrun:share-abi}%" stays unresolved even
                    // for staging-ocamlrun itself.
                    const Variables pairs =
                        base_pairs(tmp, component_name, target_abi, source, prefix, archive, style);
                    interpreter.text_variables.insert(interpreter.text_variables.end(),
                                                      pairs.begin(), pairs.end());
                    interpreter.path_variables = pairs;
                    return fp::Proceed<Interpreter>{std::move(interpreter), patheval_fatal_log};
                  });
}

std::string Interpreter::eval(std::string_view text) const { return expand(text_variables, text); }

std::string Interpreter::path_eval(std::string_view text) const {
  // Parsing comes after expansion because values and template can mix separators: in Windows style
  // "%{prefix}%/bin" first becomes "C:\P/bin" and then "C:\P\bin".
  return os_utils::string_to_norm_fpath(expand(path_variables, text), style);
}

namespace Private {

const Variables& global_vars() {
  static const Variables vars{{"components:all", "ocamlrun component_under_test"}};
  return vars;
}

fp::t<Interpreter> mock_interpreter() {
  const Global_context context{
      global_vars(), {}, platform::temp::default_dir(), &velq_install_register::registry::get()};
  const path_location::staging_files_source_t source =
      path_location::Staging_from_dir{"/test/staging-files"};
  return fp::bind(Interpreter::create(context, phase::Install_phase, "component_under_test",
                                      Abi_v2::Windows_x86, source, "/test/prefix", "/test/archive"),
                  [&](Interpreter interpreter, const fp::fatallog&) -> fp::t<Interpreter> {
                    // These pairs are added by hand, so "ocamlrun" is visible to the mock whether
                    // or not the registry makes it a dependency of "component_under_test".
                    const Variables extra = share_pairs("ocamlrun", "ocamlrun", Abi_v2::Windows_x86,
                                                        source, base::host_style);
                    for (auto* list : {&interpreter.text_variables, &interpreter.path_variables})
                      list->insert(list->end(), extra.begin(), extra.end());
                    return error_handling::return_(std::move(interpreter));
                  });
}

}  // namespace Private

}  // namespace velq_install_runner::path_eval
