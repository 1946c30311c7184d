// Forward progress: how an installer step ends (go on with a value, stop the
// process with one of five fixed exit codes, or declare the work finished),
// the fatal logger that reports why a step stops, and the combinators that
// chain steps.
#pragma once

#include <exception>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "common/base/result.hpp"

namespace velq_install_api::forward_progress {

// The halting reasons; the process exit code is 20 plus the index.
enum class Exit_code {
  Exit_transient_failure,
  Exit_unrecoverable_failure,
  Exit_restart_needed,
  Exit_reboot_needed,
  Exit_upgrade_required,
};

namespace exit_code {
// The constructor name, e.g. "Exit_transient_failure".
std::string_view show(Exit_code code);
std::string pp(Exit_code code);
const std::vector<Exit_code>& values();
int to_int_exitcode(Exit_code code);
// True for the process exit code of one of the five codes (20 to 24): a
// child that ends with it asks the installer to halt for that reason.
bool is_int_exitcode(int code);
std::string_view to_short_sentence(Exit_code code);
}  // namespace exit_code

// Reports one fatal error (an eight-hex-digit id and a message); it does not
// end the process.
using fatallog = std::function<void(std::string_view id, std::string_view message)>;

struct Completed {};
template <class T>
struct Proceed {
  T value;
  fatallog log;
};
struct Stop {
  Exit_code code;
};

template <class T>
using t = std::variant<Completed, Proceed<T>, Stop>;

// The empty value of steps that carry nothing.
using Unit = std::monostate;

template <class T>
Proceed<std::decay_t<T>> return_(T&& value, fatallog log) {
  return {std::forward<T>(value), std::move(log)};
}

void stderr_fatallog(std::string_view id, std::string_view message);

// The starting point of a chain that reports to standard error.
t<Unit> stderr_start();

// "FATAL [<id>]." underlined, bold and red when standard error is styled.
std::string styled_fatal_id(std::string_view id);
// The message and a line end, bold and red when standard error is styled;
// continuation lines start at column 0.
std::string styled_fatal_message(std::string_view message);

// "<line>,<base name>" hashed with MD5; the first eight hexadecimal digits.
// The base name is what follows the last '/', '\\' or ':'.
std::string pos_to_id(std::string_view file_name, unsigned line);
std::string pos_to_id(const std::source_location& pos);

// The printed description of an exception in flight.
std::string describe_exception(const std::exception_ptr& error);

template <class T>
bool is_proceed(const t<T>& p) {
  return std::holds_alternative<Proceed<T>>(p);
}

// Completed and Stop pass through without calling `next`; Proceed calls
// next(value, fatallog).
template <class T, class F>
auto bind(t<T> progress, F&& next) -> std::invoke_result_t<F, T&&, const fatallog&> {
  using R = std::invoke_result_t<F, T&&, const fatallog&>;
  if (auto* p = std::get_if<Proceed<T>>(&progress)) return next(std::move(p->value), p->log);
  if (auto* s = std::get_if<Stop>(&progress)) return R{*s};
  return R{Completed{}};
}

template <class F, class T>
auto map(F&& transform, t<T> progress) -> t<std::decay_t<std::invoke_result_t<F, T&&>>> {
  using U = std::decay_t<std::invoke_result_t<F, T&&>>;
  if (auto* p = std::get_if<Proceed<T>>(&progress))
    return Proceed<U>{transform(std::move(p->value)), p->log};
  if (auto* s = std::get_if<Stop>(&progress)) return *s;
  return Completed{};
}

// Runs step(log); an exception escaping it is reported through `log` under
// `id` and gives Stop Exit_unrecoverable_failure.
template <class F>
auto catch_exceptions(std::string_view id, const fatallog& log, F&& step)
    -> std::invoke_result_t<F, const fatallog&> {
  try {
    return step(log);
  } catch (...) {
    log(id, describe_exception(std::current_exception()));
    return Stop{Exit_code::Exit_unrecoverable_failure};
  }
}

using Error_printer = std::function<std::string(const base::Error&)>;
std::string print_error_message(const base::Error& error);

// A success proceeds with `log`; an error is printed, reported under the id of
// the caller's source position and gives Stop Exit_transient_failure.
template <class T>
t<T> lift_result(const fatallog& log, base::Result<T> result,
                 const Error_printer& printer = print_error_message,
                 std::source_location pos = std::source_location::current()) {
  if (result) return Proceed<T>{std::move(*result), log};
  log(pos_to_id(pos), printer(result.error()));
  return Stop{Exit_code::Exit_transient_failure};
}

inline t<Unit> lift_result(const fatallog& log, base::Result<void> result,
                           const Error_printer& printer = print_error_message,
                           std::source_location pos = std::source_location::current()) {
  if (result) return Proceed<Unit>{Unit{}, log};
  log(pos_to_id(pos), printer(result.error()));
  return Stop{Exit_code::Exit_transient_failure};
}

// Applies step(element) in order while the outcome is Proceed; the result is
// the last outcome, or Proceed (Unit, log) for an empty list.
template <class E, class F>
t<Unit> iter(const fatallog& log, F&& step, const std::vector<E>& elements) {
  t<Unit> outcome = Proceed<Unit>{Unit{}, log};
  for (const E& element : elements) {
    if (!is_proceed(outcome)) break;
    outcome = step(element);
  }
  return outcome;
}

}  // namespace velq_install_api::forward_progress
