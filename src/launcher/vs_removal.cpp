/*
 * Strips an inherited Visual Studio set-up from an environment: two fixed lists of variables, the
 * variables sharing a prefix, and the matching PATH entries. An entry is matched by text alone,
 * against patterns that must end it or may occur anywhere in it. The variables go first and PATH
 * last, so an error over PATH comes after the variables were removed.
 */
#include "launcher/vs_removal.hpp"

#include <algorithm>

#include "common/base/path_list.hpp"
#include "runtime/lib/velq_environment.hpp"

namespace with_velq {
namespace {

using velq_environment::path_contains;
using velq_environment::path_ends_with;

// The patterns are written with backslashes; a POSIX host compares them in
// its own separator.
std::string native(std::string_view pattern, base::PathStyle style) {
  std::string out(pattern);
  std::replace(out.begin(), out.end(), '\\', base::path::dir_sep(style));
  return out;
}

constexpr std::string_view suffix_patterns[] = {
    R"(\Common7\IDE)",
    R"(\Common7\Tools)",
    R"(\MSBuild\Current\Bin)",
};
// The trailing backslash demands something below the directory: an entry ending in \Windows
// Kits\10\bin is kept, while one ending in \10\bin\10.0.19041.0\x64 is removed.
constexpr std::string_view fragment_patterns[] = {
    R"(\VC\Tools\MSVC\)",
    R"(\Windows Kits\10\bin\)",
    R"(\Microsoft.NET\Framework64\)",
    R"(\MSBuild\Current\bin\)",
};

}  // namespace

bool is_microsoft_visual_studio_entry(std::string_view entry, base::PathStyle style) {
  for (auto pattern : suffix_patterns)
    if (path_ends_with(entry, native(pattern, style), style)) return true;
  for (auto pattern : fragment_patterns)
    if (path_contains(entry, native(pattern, style), style)) return true;
  return false;
}

std::string prune_path_value_of_microsoft_visual_studio(std::string_view path_value,
                                                        base::PathStyle style) {
  std::vector<std::string> kept;
  // Entries that stay keep their order; if none stay, the result is an empty string.
  for (auto& entry : base::split_path_list(path_value, style))
    if (!entry.empty() && !is_microsoft_visual_studio_entry(entry, style))
      kept.push_back(std::move(entry));
  return base::join_path_list(kept, style);
}

std::vector<std::string> vscmd_variable_names(const base::EnvMap& env) {
  std::vector<std::string> names;
  for (const auto& [name, value] : env.entries())
    if (std::string_view(name).starts_with(vscmd_prefix)) names.push_back(name);
  // Sorting makes the order of removal independent of the order in the map.
  std::sort(names.begin(), names.end());
  return names;
}

base::Result<void> prune_path_of_microsoft_visual_studio(Env& env) {
  // An unset PATH is an error here, whereas an empty one is simply pruned to empty.
  auto path = VELQ_TRY(get_required(env, "PATH"));
  return env.set("PATH", prune_path_value_of_microsoft_visual_studio(path, env.style()));
}

base::Result<void> remove_microsoft_visual_studio_entries(Env& env) {
  for (auto it = cmake_vars.rbegin(); it != cmake_vars.rend(); ++it) VELQ_CHECK(env.unset(*it));
  for (auto it = microsoft_visual_studio_vars.rbegin(); it != microsoft_visual_studio_vars.rend();
       ++it)
    VELQ_CHECK(env.unset(*it));
  // The names are collected from a snapshot before the first unset, so removal does not disturb
  // the walk over the entries.
  for (const auto& name : vscmd_variable_names(env.snapshot())) VELQ_CHECK(env.unset(name));
  return prune_path_of_microsoft_visual_studio(env);
}

}  // namespace with_velq
