/*
 * Puts the process environment behind the Env interface by forwarding to the platform layer, and
 * adds two helpers that work on whichever Env they are given, so the same steps can also run over
 * variables held in memory.
 */
#include "launcher/env_access.hpp"

#include "common/platform/env.hpp"

namespace with_velq {
namespace {

class Process_env final : public Env {
 public:
  std::optional<std::string> get(std::string_view name) const override {
    return platform::env::get(name);
  }
  base::Result<void> set(std::string_view name, std::string_view value) override {
    return platform::env::set(name, value);
  }
  base::Result<void> unset(std::string_view name) override { return platform::env::unset(name); }
  base::Result<void> apply(const std::vector<base::EnvChange>& changes) override {
    return platform::env::apply(changes);
  }
  base::EnvMap snapshot() const override { return platform::env::snapshot(); }
  base::PathStyle style() const override { return base::host_style; }
};

}  // namespace

Env& process_env() {
  // Built on the first call and shared by later ones; it has no fields of its own.
  static Process_env env;
  return env;
}

base::Result<void> set_or_remove(Env& env, std::string_view name, std::string_view value) {
  if (value.empty()) return env.unset(name);
  return env.set(name, value);
}

// Only an unset variable is an error; one set to an empty string is returned as an empty string.
base::Result<std::string> get_required(const Env& env, std::string_view name) {
  auto value = env.get(name);
  if (!value) return std::unexpected(platform::env::undefined(name));
  return std::move(*value);
}

}  // namespace with_velq
