// The command-line pieces of the installer runners: terms and commands whose
// values are forward progress, turned into values or exit codes.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "installer/api/forward_progress.hpp"
#include "common/cli/cli.hpp"
#include "installer/runner/error_handling.hpp"

namespace velq_install_runner::cmdliner_runner {

namespace fp = velq_install_api::forward_progress;

// The term's Proceed value; Completed gives `default_value`; Stop ends the
// process with its exit code when the term is evaluated, before the
// command's action runs.
template <class T>
cli::Term<T> unwrap_progress_t(T default_value, cli::Term<fp::t<T>> term) {
  return cli::app(
      [default_value = std::move(default_value)](fp::t<T> progress) -> T {
        if (std::holds_alternative<fp::Completed>(progress)) return default_value;
        return error_handling::continue_or_exit(std::move(progress));
      },
      std::move(term));
}

// As unwrap_progress_t, but Completed is a programming error.
template <class T>
cli::Term<T> unwrap_progress_nodefault_t(cli::Term<fp::t<T>> term) {
  return cli::app(
      [](fp::t<T> progress) -> T {
        if (std::holds_alternative<fp::Completed>(progress))
          throw std::invalid_argument("Completed forward progress was not expected");
        return error_handling::continue_or_exit(std::move(progress));
      },
      std::move(term));
}

// The exit code of evaluating the command on `argv` (the process's own
// arguments, program name first): 0 for help, version, Completed and
// Proceed; 20 + index for Stop; 21 for a command-line error; 20 for an error
// reported by the term or an exception escaping it.
template <class T>
int eval_progress(const cli::Cmd<fp::t<T>>& cmd, const std::vector<std::string>& argv) {
  const auto result = cli::eval_value(cmd, argv, cli::Eval_options{});
  switch (result.outcome) {
    case cli::Outcome::help:
    case cli::Outcome::version:
      return 0;
    case cli::Outcome::parse_error:
      return 21;
    case cli::Outcome::term_error:
    case cli::Outcome::exception:
      return 20;
    case cli::Outcome::ok:
      break;
  }
  if (const auto* stop = std::get_if<fp::Stop>(&*result.value))
    return fp::exit_code::to_int_exitcode(stop->code);
  return 0;
}

}  // namespace velq_install_runner::cmdliner_runner
