#include "installer/runner/error_handling.hpp"

#include "common/base/exit_codes.hpp"
#include "common/log/log.hpp"

namespace velq_install_runner::error_handling {

namespace {

constexpr std::size_t margin = 78;
constexpr std::size_t id_part_width = 17;  // "FATAL [xxxxxxxx]."

std::size_t header_width() {
  return logs::program_name().size() + std::string_view(": [ERROR] ").size();
}

std::string_view first_line(std::string_view text) { return text.substr(0, text.find('\n')); }

}  // namespace

void runner_fatal_log(std::string_view id, std::string_view message) {
  if (!logs::enabled(logs::Level::error)) return;
  std::string text = fp::styled_fatal_id(id);
  if (!message.empty()) {
    // The break before the message is a space when its first line fits.
    const bool fits = header_width() + id_part_width + 1 + first_line(message).size() <= margin;
    text += fits ? " " : "\n";
    text += fp::styled_fatal_message(message);
  }
  text += "\n";
  logs::msg(logs::Level::error, text);
}

void exit_with(fp::Exit_code code) { startup::exit(fp::exit_code::to_int_exitcode(code)); }

void exit_on_exception(std::string_view id, const std::exception_ptr& error) {
  // Without recorded backtraces the report is the description alone.
  runner_fatal_log(id, fp::describe_exception(error));
  startup::exit(exit_codes::unrecoverable_failure);
}

}  // namespace velq_install_runner::error_handling
