// How the installer runners report fatal errors (error-level log lines) and
// turn forward progress into values or process exits.
#pragma once

#include <exception>
#include <expected>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "common/base/result.hpp"
#include "common/startup/startup.hpp"
#include "installer/api/forward_progress.hpp"

namespace velq_install_runner::error_handling {

namespace fp = velq_install_api::forward_progress;

// "FATAL [<id>]." and the message as one error-level log line: printed only
// while logging is on at error level or above. A message is followed by two
// empty lines, an id alone by one.
void runner_fatal_log(std::string_view id, std::string_view message);

// Logs an exception in flight under `id` and ends the process with 21.
[[noreturn]] void exit_on_exception(std::string_view id, const std::exception_ptr& error);

// f()'s result; an exception escaping it is logged under `id` and the
// process ends with 21. A process exit inside f is not an exception.
template <class F>
auto catch_and_exit_on_error(std::string_view id, F&& f) -> std::invoke_result_t<F> {
  try {
    return f();
  } catch (...) {
    exit_on_exception(id, std::current_exception());
  }
}

[[noreturn]] void exit_with(fp::Exit_code code);

// Proceed gives its value; Stop ends the process with the code's exit code;
// Completed is a programming error here.
template <class T>
T continue_or_exit(fp::t<T> progress) {
  if (auto* p = std::get_if<fp::Proceed<T>>(&progress)) return std::move(p->value);
  if (auto* s = std::get_if<fp::Stop>(&progress)) exit_with(s->code);
  throw std::invalid_argument("Unexpected 'Completed' forward progress");
}

template <class T>
fp::Proceed<T> return_(T value) {
  return {std::move(value), runner_fatal_log};
}

using fp::bind;
using fp::map;

namespace detail {
template <class T>
fp::t<T> error_to_progress(std::string_view id, std::expected<T, std::string> result) {
  if (result) return fp::Proceed<T>{std::move(*result), runner_fatal_log};
  runner_fatal_log(id, result.error());
  return fp::Stop{fp::Exit_code::Exit_transient_failure};
}
template <class T>
std::expected<T, std::string> message_of(base::Result<T> result) {
  if (!result) return std::unexpected(std::move(result.error().message));
  return std::move(*result);
}
}  // namespace detail

// A success proceeds with runner_fatal_log; an error is logged under the
// adapter's fixed id and gives Stop Exit_transient_failure.
template <class T>
fp::t<T> map_rresult_error_to_progress(base::Result<T> result) {
  return detail::error_to_progress("72491215", detail::message_of(std::move(result)));
}
template <class T>
fp::t<T> map_msg_error_to_progress(base::Result<T> result) {
  return detail::error_to_progress("3f537898", detail::message_of(std::move(result)));
}
template <class T>
fp::t<T> map_string_error_to_progress(std::expected<T, std::string> result) {
  return detail::error_to_progress("cd0f6a60", std::move(result));
}

}  // namespace velq_install_runner::error_handling
