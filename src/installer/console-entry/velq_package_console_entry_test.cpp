/*
 * Checks the parts of the console entry that need no child process: splitting the arguments,
 * deciding which ABIs pop up a window, and the confirmation loop on string streams. The first and
 * last tests are tables whose rows are named in failure output.
 */
#include "installer/console-entry/velq_package_console_entry.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace entry = velq_package_console_entry;
using velq_install_api::Abi_v2;

namespace {

// The rows fix that --ci counts only at the front, may be repeated, is case sensitive, and that
// the default arguments appear only when nothing at all remains.
TEST(PackageConsoleEntry, LeadingCiArguments) {
  struct Row {
    std::vector<std::string> args;
    bool ci;
    std::vector<std::string> passed;
  };
  const Row rows[] = {
      {{}, false, {"-v", "--color=always"}},
      {{"--ci", "--ci"}, true, {"-v", "--color=always"}},
      {{"a", "--ci"}, false, {"a", "--ci"}},
      {{"--ci", "x", "--ci"}, true, {"x", "--ci"}},
      {{"--CI"}, false, {"--CI"}},
      // An empty argument is an argument.
      {{"--ci", ""}, true, {""}},
  };
  for (const Row& row : rows) {
    const auto parsed = entry::parse_args(row.args);
    EXPECT_EQ(parsed.options.ci, row.ci) << ::testing::PrintToString(row.args);
    EXPECT_EQ(parsed.package_args, row.passed) << ::testing::PrintToString(row.args);
  }
}

TEST(PackageConsoleEntry, PopupTerminalOnlyForWindowsAbis) {
  // Runs over the ABI list itself, so an ABI added to values() is covered without a change here.
  for (const Abi_v2 abi : velq_install_api::abi_v2::values())
    EXPECT_EQ(entry::abi_will_popup_terminal(abi), velq_install_api::abi_v2::is_windows(abi));
}

// What the pseudo-terminal tests cannot type: the carriage return that ends
// a line read from a Windows console, and a stream that fails.
TEST(PackageConsoleEntry, ConfirmationAnswers) {
  // The leading newline stands for the empty line that confirm writes before each question; a
  // repeated question in a row's output therefore means one rejected answer.
  const std::string question = "\nPress \"y\" and ENTER to exit the uninstaller.\n";
  struct Row {
    const char* name;
    std::string input;
    bool fails;
    std::string output;
  };
  const Row rows[] = {
      {"CR LF", "y\r\n", false, question + "Exiting ...\n"},
      {"CR alone is no answer", "\r\ny\r\n", false, question + question + "Exiting ...\n"},
      {"last line without its end", "n\ny", false, question + question + "Exiting ...\n"},
      {"read error", "y\n", true, question},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::istringstream in(row.input);
    // The bad bit makes the first read fail although "y" is in the buffer, so the question appears
    // once and no "Exiting ..." follows.
    if (row.fails) in.setstate(std::ios::badbit);
    std::ostringstream err;
    // Success is true, yet the uninstall direction keeps the --ci hint out of the expected output.
    entry::confirm(true, entry::phase::Uninstall_phase, in, err);
    EXPECT_EQ(err.str(), row.output);
  }
}

}  // namespace
