// The walk along PATH, the same on every host.
#include "common/platform/exe_lookup.hpp"

#include "common/base/path_list.hpp"
#include "common/platform/env.hpp"

namespace platform {

std::optional<std::string> find_executable(std::string_view name,
                                           std::optional<std::string_view> path_value) {
  if (name.empty()) return std::nullopt;
  if (detail::has_directory_part(name)) return detail::find_with_directory(name);
  std::optional<std::string> from_env;
  if (!path_value) {
    from_env = env::get("PATH");
    if (!from_env) return std::nullopt;
    path_value = *from_env;
  }
  // An empty entry would mean the current directory; it is skipped so that
  // a stray separator in PATH does not run programs from wherever we are.
  for (const auto& dir : base::split_path_list(*path_value))
    if (!dir.empty())
      if (auto found = find_executable_in_dir(dir, name)) return found;
  return std::nullopt;
}

}  // namespace platform
