// For the tests of this library: a context host over a variable table that
// the test owns (and may change later), instead of the process environment.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/platform/env.hpp"

#include "runtime/lib/velq_context.hpp"

namespace runtime_test {

using Vars = std::map<std::string, std::string, std::less<>>;

// Lookups go to the shared map at the time of the call, so a change made through the caller's
// pointer shows in the next lookup. The default system name "linux" keeps program_path off its
// macOS branch whatever machine runs the test.
inline velq_context::Host host_of(std::shared_ptr<Vars> vars,
                                  base::PathStyle style = base::host_style,
                                  std::string ocaml_system = "linux") {
  return velq_context::Host{[vars](std::string_view name) -> std::optional<std::string> {
                              auto at = vars->find(name);
                              if (at == vars->end()) return std::nullopt;
                              return at->second;
                            },
                            style, std::move(ocaml_system)};
}

// Moves the table into a shared map of its own, for tests that don't change variables later.
inline velq_context::Host host_of(Vars vars, base::PathStyle style = base::host_style,
                                  std::string ocaml_system = "linux") {
  return host_of(std::make_shared<Vars>(std::move(vars)), style, std::move(ocaml_system));
}

// Restores the named process variables when it goes away.
class Saved_env {
 public:
  explicit Saved_env(std::vector<std::string> names) : names_(std::move(names)) {
    // values_[i] belongs to names_[i]; nullopt records that the variable was unset, so the
    // destructor unsets it again instead of leaving it empty.
    for (const auto& n : names_) values_.push_back(platform::env::get(n));
  }
  Saved_env(const Saved_env&) = delete;
  Saved_env& operator=(const Saved_env&) = delete;
  ~Saved_env() {
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (values_[i])
        (void)platform::env::set(names_[i], *values_[i]);
      else
        (void)platform::env::unset(names_[i]);
    }
  }

 private:
  std::vector<std::string> names_;
  std::vector<std::optional<std::string>> values_;
};

// Flattens a result into one comparable string: "error " with the message, "some " with the value
// or "none" for an optional, and "ok " with the value otherwise.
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
