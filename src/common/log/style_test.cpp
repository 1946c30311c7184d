/*
 * Checks how text is wrapped and how a choice sets the two stream flags. The flags are
 * process-wide, so the fixture saves both before each test and puts them back after it.
 */
#include "common/log/style.hpp"

#include <gtest/gtest.h>

#include "common/platform/env.hpp"
#include "test_support.hpp"

namespace {

using logs::style::Attr;
using logs::style::Choice;
using logs::style::Stream;

class Style : public ::testing::Test {
 protected:
  void SetUp() override {
    out_ = logs::style::is_ansi(Stream::out);
    err_ = logs::style::is_ansi(Stream::err);
  }
  void TearDown() override {
    logs::style::set_ansi(Stream::out, out_);
    logs::style::set_ansi(Stream::err, err_);
  }

 private:
  bool out_ = false, err_ = false;
  test_support::Saved_env term_{{"TERM"}};
};

TEST_F(Style, StyledText) {
  struct Case {
    bool on;
    std::initializer_list<Attr> attrs;
    std::string expected;
  };
  const Case cases[] = {
      {false, {Attr::red}, "text"},
      {true, {Attr::red}, "\x1b[31mtext\x1b[0m"},
      {true, {Attr::bold, Attr::underline, Attr::red}, "\x1b[1;4;31mtext\x1b[0m"},
      {true, {}, "text"},
  };
  for (const auto& c : cases) {
    logs::style::set_ansi(Stream::err, c.on);
    // The other stream gets the opposite setting, so reading the wrong flag would fail the test.
    logs::style::set_ansi(Stream::out, !c.on);
    EXPECT_EQ(logs::style::styled(Stream::err, "text", c.attrs), c.expected);
  }
}

TEST_F(Style, Choices) {
  logs::style::apply(Choice::always);
  EXPECT_TRUE(logs::style::is_ansi(Stream::out));
  EXPECT_TRUE(logs::style::is_ansi(Stream::err));
  logs::style::apply(Choice::never);
  EXPECT_FALSE(logs::style::is_ansi(Stream::out));
  EXPECT_FALSE(logs::style::is_ansi(Stream::err));

  // Whatever the streams are, a dumb or missing TERM means no styling.
  for (const char* term : {"dumb", ""}) {
    // Turning both flags on first shows that the automatic choice really switches them off, and
    // does not just leave them as they were.
    logs::style::apply(Choice::always);
    ASSERT_TRUE(platform::env::set("TERM", term));
    logs::style::apply(Choice::auto_);
    EXPECT_FALSE(logs::style::is_ansi(Stream::out)) << term;
    EXPECT_FALSE(logs::style::is_ansi(Stream::err)) << term;
  }
  logs::style::apply(Choice::always);
  // A variable that is not set is a different case from the empty one in the loop above.
  ASSERT_TRUE(platform::env::unset("TERM"));
  logs::style::apply(Choice::auto_);
  EXPECT_FALSE(logs::style::is_ansi(Stream::err));
}

}  // namespace
