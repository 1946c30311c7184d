/*
 * Checks the logger's headers, level filter, choice of stream and formatting helpers. The level,
 * the program name and the styling of standard error are process-wide, so the fixture saves them
 * before each test, sets known values and restores them afterwards. Tests that look at output go
 * through write or capture the stream themselves, and compare complete lines.
 */
#include "common/log/log.hpp"

#include <algorithm>

#include <gtest/gtest.h>

#include "common/log/style.hpp"

namespace {

using logs::Level;

// Read before any test changes it.
const std::optional<Level> level_at_start = logs::level();

// Puts the logger back as the tests found it.
class Logger : public ::testing::Test {
 protected:
  // The old values are read before the new ones are set. A fixed name and unstyled output make the
  // expected lines independent of how the test program was started; the level is left alone, so a
  // test that needs a certain one sets it.
  void SetUp() override {
    saved_level_ = logs::level();
    saved_name_ = logs::program_name();
    saved_ansi_ = logs::style::is_ansi(logs::style::Stream::err);
    logs::set_program_name("ocaml");
    logs::style::set_ansi(logs::style::Stream::err, false);
  }
  void TearDown() override {
    logs::set_level(saved_level_);
    logs::set_program_name(saved_name_);
    logs::style::set_ansi(logs::style::Stream::err, saved_ansi_);
  }

  struct Written {
    std::string out, err;
  };
  // Captures both streams around a single msg call, so a line that lands on the wrong one is seen
  // as well.
  static Written write(Level level, std::string_view text) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    logs::msg(level, text);
    std::string out = ::testing::internal::GetCapturedStdout();
    return {out, ::testing::internal::GetCapturedStderr()};
  }

 private:
  std::optional<Level> saved_level_;
  std::string saved_name_;
  bool saved_ansi_ = false;
};

TEST_F(Logger, StartsAtWarning) { EXPECT_EQ(level_at_start, Level::warning); }

// Only the level word is wrapped in escape sequences, not the name or the brackets. The
// application level has an empty header in both modes.
TEST_F(Logger, Headers) {
  struct Case {
    Level level;
    bool styled;
    std::string header;
  };
  const Case cases[] = {
      {Level::app, false, ""},
      {Level::app, true, ""},
      {Level::error, false, "ocaml: [ERROR] "},
      {Level::warning, false, "ocaml: [WARNING] "},
      {Level::info, false, "ocaml: [INFO] "},
      {Level::debug, false, "ocaml: [DEBUG] "},
      {Level::error, true, "ocaml: [\x1b[31mERROR\x1b[0m] "},
      {Level::warning, true, "ocaml: [\x1b[33mWARNING\x1b[0m] "},
      {Level::info, true, "ocaml: [\x1b[34mINFO\x1b[0m] "},
      {Level::debug, true, "ocaml: [\x1b[32mDEBUG\x1b[0m] "},
  };
  for (const auto& c : cases) {
    // The header is built for standard error, so that is the stream whose styling matters.
    logs::style::set_ansi(logs::style::Stream::err, c.styled);
    EXPECT_EQ(logs::header(c.level), c.header);
  }
}

TEST_F(Logger, LevelsFilter) {
  struct Case {
    std::optional<Level> set;
    std::vector<Level> shown;
  };
  const Case cases[] = {
      {std::nullopt, {}},
      {Level::app, {Level::app}},
      {Level::error, {Level::app, Level::error}},
      {Level::warning, {Level::app, Level::error, Level::warning}},
      {Level::debug, {Level::app, Level::error, Level::warning, Level::info, Level::debug}},
  };
  for (const auto& c : cases) {
    logs::set_level(c.set);
    // Every level is tried against each setting, which also proves that the levels not listed as
    // shown stay silent.
    for (Level l : {Level::app, Level::error, Level::warning, Level::info, Level::debug}) {
      bool expected = std::find(c.shown.begin(), c.shown.end(), l) != c.shown.end();
      EXPECT_EQ(logs::enabled(l), expected) << logs::level_word(l);
      auto w = write(l, "text");
      // Either stream counts, as app lines and the others go to different ones. Even an empty text
      // would write a line feed, so an enabled level cannot look silent.
      EXPECT_EQ(!w.out.empty() || !w.err.empty(), expected) << logs::level_word(l);
    }
  }
}

// Debug lets every level through. A text of two lines gets one header and one final line feed, and
// an empty text still gives a full line.
TEST_F(Logger, WhereLinesGo) {
  logs::set_level(Level::debug);
  struct Case {
    Level level;
    std::string text;
    std::string out, err;
  };
  const Case cases[] = {
      {Level::app, "hello", "hello\n", ""},
      {Level::app, "two\nlines", "two\nlines\n", ""},
      {Level::warning, "careful", "", "ocaml: [WARNING] careful\n"},
      {Level::error, "first\nsecond", "", "ocaml: [ERROR] first\nsecond\n"},
      {Level::debug, "", "", "ocaml: [DEBUG] \n"},
  };
  for (const auto& c : cases) {
    auto w = write(c.level, c.text);
    EXPECT_EQ(w.out, c.out) << c.text;
    EXPECT_EQ(w.err, c.err) << c.text;
  }
}

TEST_F(Logger, FormattingHelpers) {
  // At info the debug call must leave no trace, so the captured text is the info line alone.
  logs::set_level(Level::info);
  ::testing::internal::CaptureStderr();
  logs::info("{} of {}", 1, "two");
  logs::debug("not {}", "shown");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ocaml: [INFO] 1 of two\n");
}

}  // namespace
