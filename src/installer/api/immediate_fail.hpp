// Result chaining for component actions that must stop the installer on the
// first error: the error is reported under a fixed id and the process ends
// with exit code 20.
#pragma once

#include <string>
#include <type_traits>
#include <utility>

#include "common/base/result.hpp"
#include "installer/api/fatal_exit.hpp"

namespace velq_install_api {

class Immediate_fail {
 public:
  explicit Immediate_fail(std::string id) : id_(std::move(id)) {}

  // A success goes to the continuation, whose result is returned; an error
  // ends the process.
  template <class T, class F>
  auto let_star(base::Result<T> result, F&& continuation) const {
    if (!result) fatal_exit(id_, result.error().message);
    if constexpr (std::is_void_v<T>)
      return continuation();
    else
      return continuation(std::move(*result));
  }

  // The success value transformed; an error is returned unchanged.
  template <class T, class F>
  auto let_plus(base::Result<T> result, F&& transform) const {
    if constexpr (std::is_void_v<T>) {
      using U = std::invoke_result_t<F>;
      if (!result) return base::Result<U>(std::unexpected(result.error()));
      if constexpr (std::is_void_v<U>) {
        transform();
        return base::Result<U>();
      } else {
        return base::Result<U>(transform());
      }
    } else {
      using U = std::invoke_result_t<F, T&&>;
      if (!result) return base::Result<U>(std::unexpected(result.error()));
      if constexpr (std::is_void_v<U>) {
        transform(std::move(*result));
        return base::Result<U>();
      } else {
        return base::Result<U>(transform(std::move(*result)));
      }
    }
  }

  const std::string& id() const { return id_; }

 private:
  std::string id_;
};

}  // namespace velq_install_api
