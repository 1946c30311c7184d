// The result type of every fallible operation: a value or an error holding
// one message.
#pragma once

#include <expected>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace base {

struct Error {
  std::string message;
  bool operator==(const Error&) const = default;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

template <class... Args>
std::unexpected<Error> failf(fmt::format_string<Args...> format, Args&&... args) {
  return fail(fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace base

// VELQ_TRY(expr): the value of a successful Result, or return its error from
// the enclosing function (which must return a Result of any type).
#define VELQ_TRY(...)                                                                   \
  ({                                                                                    \
    auto velq_try_result_ = (__VA_ARGS__);                                              \
    if (!velq_try_result_) return std::unexpected(std::move(velq_try_result_).error()); \
    std::move(velq_try_result_).value();                                                \
  })

// VELQ_CHECK(expr): for a Result<void>; returns its error, if any.
#define VELQ_CHECK(...)                                                                     \
  do {                                                                                      \
    auto velq_check_result_ = (__VA_ARGS__);                                                \
    if (!velq_check_result_) return std::unexpected(std::move(velq_check_result_).error()); \
  } while (0)
