#include "common/log/style.hpp"

#include <gtest/gtest.h>

#include "common/platform/env.hpp"

namespace {

using logs::style::Attr;
using logs::style::Choice;
using logs::style::Stream;

class Style : public ::testing::Test {
 protected:
  void SetUp() override {
    out_ = logs::style::is_ansi(Stream::out);
    err_ = logs::style::is_ansi(Stream::err);
    term_ = platform::env::get("TERM");
  }
  void TearDown() override {
    logs::style::set_ansi(Stream::out, out_);
    logs::style::set_ansi(Stream::err, err_);
    if (term_)
      (void)platform::env::set("TERM", *term_);
    else
      (void)platform::env::unset("TERM");
  }

 private:
  bool out_ = false, err_ = false;
  std::optional<std::string> term_;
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
    logs::style::apply(Choice::always);
    ASSERT_TRUE(platform::env::set("TERM", term));
    logs::style::apply(Choice::auto_);
    EXPECT_FALSE(logs::style::is_ansi(Stream::out)) << term;
    EXPECT_FALSE(logs::style::is_ansi(Stream::err)) << term;
  }
  logs::style::apply(Choice::always);
  ASSERT_TRUE(platform::env::unset("TERM"));
  logs::style::apply(Choice::auto_);
  EXPECT_FALSE(logs::style::is_ansi(Stream::err));
}

}  // namespace
