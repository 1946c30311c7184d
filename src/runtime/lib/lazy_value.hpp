// A value computed on first use and remembered, error included, for the
// context values that must be computed at most once per process.
#pragma once

#include <optional>
#include <utility>

#include "common/base/result.hpp"

namespace velq_context {

template <class T>
class Lazy_value {
 public:
  template <class F>
  const base::Result<T>& get(F&& compute) {
    if (!value_) value_.emplace(std::forward<F>(compute)());
    return *value_;
  }

 private:
  std::optional<base::Result<T>> value_;
};

}  // namespace velq_context
