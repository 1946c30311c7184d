// For the tests of this library: a context host over an environment that the
// test owns (and may change later), instead of the process environment.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/platform/env.hpp"

#include "runtime/lib/velq_context.hpp"

namespace runtime_test {

using Vars = std::map<std::string, std::string, std::less<>>;

// The variables as an environment with the name rules of `style`.
inline std::shared_ptr<platform::env::Map_env> env_of(const Vars& vars,
                                                      base::PathStyle style = base::host_style) {
  return std::make_shared<platform::env::Map_env>(
      base::EnvMap(std::vector<base::EnvMap::Entry>(vars.begin(), vars.end()), style));
}

inline velq_context::Host host_of(std::shared_ptr<platform::env::Env> env,
                                  base::PathStyle style = base::host_style,
                                  std::string ocaml_system = "linux") {
  return velq_context::Host{std::move(env), style, std::move(ocaml_system)};
}

inline velq_context::Host host_of(const Vars& vars, base::PathStyle style = base::host_style,
                                  std::string ocaml_system = "linux") {
  return host_of(env_of(vars, style), style, std::move(ocaml_system));
}

template <class T>
std::string show(const base::Result<T>& r) {
  if (!r) return "error " + r.error().message;
  if constexpr (std::is_same_v<T, std::optional<std::string>>)
    return *r ? "some " + **r : std::string("none");
  else if constexpr (std::is_same_v<T, velq_context::Velqmode>)
    return "ok " + velq_context::pp_velqmode(*r);
  else
    return "ok " + *r;
}

}  // namespace runtime_test
