/*
 * Builds the environment for a staged ocamlrun by rewriting a map passed by value, so the
 * process's own environment is not touched. The inherited search path is taken out first, then the
 * interpreter's variables are set, and last the search path is put back in the form the target ABI
 * needs.
 */
#include "installer/runner/staged_ocamlrun_env.hpp"

#include <functional>

#include "common/base/strings.hpp"

namespace velq_install_runner::staged_ocamlrun_env {

namespace abi_v2 = velq_install_api::abi_v2;

bool is_not_defined(std::string_view name, const base::EnvMap& env) {
  const auto value = env.get(name);
  return !value || value->empty();
}

namespace {

// The first non-empty value among the entries whose name passes `named`.
std::optional<std::string> non_empty_value(const base::EnvMap& env,
                                           const std::function<bool(std::string_view)>& named) {
  for (const auto& [name, value] : env.entries())
    if (named(name) && !value.empty()) return value;
  return std::nullopt;
}

}  // namespace

Taken_path get_and_remove_path(base::EnvMap env) {
  // The map itself may compare names without case (Windows), so the two
  // spellings are told apart on the entries.
  auto search_path = non_empty_value(env, [](std::string_view n) { return n == "PATH"; });
  if (!search_path)
    search_path = non_empty_value(env, [](std::string_view n) { return n == "Path"; });
  // Reached only when neither exact spelling held a value, this accepts others such as "path".
  if (!search_path && env.style() == base::PathStyle::windows)
    search_path =
        non_empty_value(env, [](std::string_view n) { return base::ascii_iequals(n, "PATH"); });
  // The value is already copied out, so the entries can go. Both names are needed where the map
  // compares case, and an empty PATH is removed as well.
  env.unset("PATH");
  env.unset("Path");
  return Taken_path{std::move(search_path), std::move(env)};
}

std::string stublibs_dir(std::string_view lib_ocaml, base::PathStyle style) {
  return base::path::join(lib_ocaml, "stublibs", style);
}

base::EnvMap staged_ocamlrun_environment(base::EnvMap env, velq_install_api::Abi_v2 target_abi,
                                         std::string_view lib_ocaml, base::PathStyle style) {
  auto [search_path, child] = get_and_remove_path(std::move(env));
  if (is_not_defined("OCAMLRUNPARAM", child)) child.set("OCAMLRUNPARAM", "b");
  child.set("OCAMLLIB", lib_ocaml);
  const std::string stublibs = stublibs_dir(lib_ocaml, style);
  if (abi_v2::is_windows(target_abi)) {
    // With "/arch/lib/ocaml" and search path "A" this gives "/arch/lib/ocaml/stublibs;A". The ";"
    // follows the ABI, while `style` affects only the join; without a search path no separator is
    // left dangling.
    child.set("PATH", search_path ? stublibs + ";" + *search_path : stublibs);
    return child;
  }
  child.set(abi_v2::is_darwin(target_abi) ? "DYLD_FALLBACK_LIBRARY_PATH" : "LD_LIBRARY_PATH",
            stublibs);
  if (search_path) child.set("PATH", *search_path);
  return child;
}

}  // namespace velq_install_runner::staged_ocamlrun_env
