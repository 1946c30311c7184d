// The launcher's view of an environment: the process environment when it
// runs, an in-memory one in the tests of the steps that rewrite variables.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/env_map.hpp"
#include "common/base/result.hpp"

namespace with_velq {

class Env {
 public:
  virtual ~Env() = default;
  // None when unset.
  virtual std::optional<std::string> get(std::string_view name) const = 0;
  virtual base::Result<void> set(std::string_view name, std::string_view value) = 0;
  virtual base::Result<void> unset(std::string_view name) = 0;
  // Many changes at once, in order; nothing changes when one is refused.
  virtual base::Result<void> apply(const std::vector<base::EnvChange>& changes) = 0;
  virtual base::EnvMap snapshot() const = 0;
  // The style of the paths and path lists held in the variables.
  virtual base::PathStyle style() const = 0;
};

// The process environment through the platform layer.
Env& process_env();

// An environment held in memory, with the name rules of a path style.
class Map_env final : public Env {
 public:
  explicit Map_env(base::EnvMap map) : map_(std::move(map)) {}
  Map_env(std::initializer_list<base::EnvMap::Entry> entries,
          base::PathStyle style = base::host_style)
      : map_(std::vector<base::EnvMap::Entry>(entries), style) {}
  std::optional<std::string> get(std::string_view name) const override { return map_.get(name); }
  base::Result<void> set(std::string_view name, std::string_view value) override {
    map_.set(name, value);
    return {};
  }
  base::Result<void> unset(std::string_view name) override {
    map_.unset(name);
    return {};
  }
  base::Result<void> apply(const std::vector<base::EnvChange>& changes) override {
    for (const auto& change : changes) {
      if (change.value)
        map_.set(change.name, *change.value);
      else
        map_.unset(change.name);
    }
    return {};
  }
  base::EnvMap snapshot() const override { return map_; }
  base::PathStyle style() const override { return map_.style(); }

 private:
  base::EnvMap map_;
};

// An empty value removes the variable: a path-like variable whose last entry
// went, or a compiler variable detected as empty, is not left behind as "".
base::Result<void> set_or_remove(Env& env, std::string_view name, std::string_view value);

// "environment variable NAME: undefined" unless the variable is set.
base::Result<std::string> get_required(const Env& env, std::string_view name);

}  // namespace with_velq
