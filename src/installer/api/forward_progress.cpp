/*
 * Maps the halting reasons to names, sentences and process exit codes, and reports fatal errors on
 * standard error. stderr_start puts stderr_fatallog into the first Proceed of a chain, from which
 * later steps receive it. The ids in such reports can come from pos_to_id, which derives a short,
 * repeatable value from a source position. The remaining functions turn exceptions and errors into
 * message text.
 */
#include "installer/api/forward_progress.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>

#include "common/base/exit_codes.hpp"
#include "common/log/style.hpp"
#include "common/platform/digest.hpp"

namespace velq_install_api::forward_progress {

namespace {

struct Code_row {
  std::string_view name;
  std::string_view sentence;
};

// Indexed by the enumerator's value, so the entries must keep the declaration order of Exit_code.
constexpr std::array<Code_row, 5> code_rows{{
    {"Exit_transient_failure", "A transient failure occurred."},
    {"Exit_unrecoverable_failure", "An unrecoverable failure occurred."},
    {"Exit_restart_needed", "The process needs to be restarted."},
    {"Exit_reboot_needed", "The machine needs rebooting."},
    {"Exit_upgrade_required", "An upgrade needs to happen."},
}};

const Code_row& row(Exit_code code) { return code_rows[static_cast<std::size_t>(code)]; }

}  // namespace

namespace exit_code {

std::string_view show(Exit_code code) { return row(code).name; }
std::string pp(Exit_code code) { return std::string(show(code)); }

const std::vector<Exit_code>& values() {
  static const std::vector<Exit_code> all{
      Exit_code::Exit_transient_failure, Exit_code::Exit_unrecoverable_failure,
      Exit_code::Exit_restart_needed, Exit_code::Exit_reboot_needed,
      Exit_code::Exit_upgrade_required};
  return all;
}

int to_int_exitcode(Exit_code code) {
  // The enumerator's index is added to the base code: Exit_reboot_needed has index 3 and gives 20
  // + 3 = 23. Reordering the enumerators would change the exit codes that other processes see.
  return exit_codes::transient_failure + static_cast<int>(code);
}

bool is_int_exitcode(int code) {
  const auto& codes = values();
  // The list from values() decides the answer, so a new reason must be added there as well to be
  // recognised.
  return std::any_of(codes.begin(), codes.end(),
                     [code](Exit_code c) { return to_int_exitcode(c) == code; });
}
std::string_view to_short_sentence(Exit_code code) { return row(code).sentence; }

}  // namespace exit_code

std::string styled_fatal_id(std::string_view id) {
  using logs::style::Attr;
  return logs::style::styled(logs::style::Stream::err, "FATAL [" + std::string(id) + "].",
                             {Attr::underline, Attr::bold, Attr::red});
}

std::string styled_fatal_message(std::string_view message) {
  using logs::style::Attr;
  // Each piece between line feeds goes on a line of its own at column 0: the
  // message keeps its own line feeds and gains a final one.
  return logs::style::styled(logs::style::Stream::err, std::string(message) + "\n",
                             {Attr::bold, Attr::red});
}

void stderr_fatallog(std::string_view id, std::string_view message) {
  std::string text = styled_fatal_id(id);
  if (message.empty()) {
    text += "\n";
  } else {
    text += " ";
    text += styled_fatal_message(message);
    // The styled message already ends in a line feed, so this second one leaves a blank line after
    // the report. With an empty message, the id is followed by a single line feed.
    text += "\n";
  }
  // Pushes out buffered standard output first, so that earlier output is written before the
  // report.
  std::fflush(stdout);
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

t<Unit> stderr_start() { return Proceed<Unit>{Unit{}, stderr_fatallog}; }

std::string pos_to_id(std::string_view file_name, unsigned line) {
  // Both slash styles and the colon count as separators, whatever the host. Without one, the whole
  // name is used.
  const auto cut = file_name.find_last_of("/\\:");
  const std::string_view base =
      cut == std::string_view::npos ? file_name : file_name.substr(cut + 1);
  const std::string key = std::to_string(line) + "," + std::string(base);
  return platform::digest::md5_hex(key).substr(0, 8);
}

std::string pos_to_id(const std::source_location& pos) {
  return pos_to_id(pos.file_name(), pos.line());
}

std::string describe_exception(const std::exception_ptr& error) {
  try {
    // Rethrowing is how the exception's type is recovered from the pointer, which must not be
    // null. Anything not derived from std::exception gets the fixed text below.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

std::string print_error_message(const base::Error& error) { return error.message; }

}  // namespace velq_install_api::forward_progress
