// The environment's messages, checks and seam, the same on every host.
#include "common/platform/env.hpp"

#include <fmt/format.h>

namespace platform::env {

base::Error undefined(std::string_view name) {
  return base::Error{fmt::format("environment variable {}: undefined", name)};
}

namespace {

class Process_env final : public Env {
 public:
  std::optional<std::string> get(std::string_view name) const override { return env::get(name); }
  base::Result<void> set(std::string_view name, std::string_view value) override {
    return env::set(name, value);
  }
  base::Result<void> unset(std::string_view name) override { return env::unset(name); }
  base::Result<void> apply(const std::vector<base::EnvChange>& changes) override {
    return env::apply(changes);
  }
  base::EnvMap snapshot() const override { return env::snapshot(); }
  base::PathStyle style() const override { return base::host_style; }
};

}  // namespace

Env& process_env() {
  static Process_env env;
  return env;
}

base::Result<void> set_or_remove(Env& env, std::string_view name, std::string_view value) {
  if (value.empty()) return env.unset(name);
  return env.set(name, value);
}

base::Result<std::string> get_required(const Env& env, std::string_view name) {
  auto value = env.get(name);
  if (!value) return std::unexpected(undefined(name));
  return std::move(*value);
}

namespace detail {

base::Result<void> check_name(std::string_view name) {
  if (name.empty()) return base::fail("environment variable name is empty");
  if (name.find('=') != std::string_view::npos || name.find('\0') != std::string_view::npos)
    return base::failf("environment variable name {:?} holds '=' or a NUL byte", name);
  return {};
}

base::Result<void> check_changes(const std::vector<base::EnvChange>& changes) {
  for (const auto& change : changes) {
    VELQ_CHECK(check_name(change.name));
    if (change.value && change.value->find('\0') != std::string::npos)
      return base::failf("environment variable {}: the value holds a NUL byte", change.name);
  }
  return {};
}

}  // namespace detail

}  // namespace platform::env
