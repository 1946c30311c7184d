#include "common/platform/env.hpp"

#include <gtest/gtest.h>

namespace {

namespace env = platform::env;

// Restores a variable the test changes.
class Saved_var {
 public:
  explicit Saved_var(std::string name) : name_(std::move(name)), old_(env::get(name_)) {}
  ~Saved_var() {
    if (old_)
      (void)env::set(name_, *old_);
    else
      (void)env::unset(name_);
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

TEST(Env, EmptyIsNotUnset) {
  Saved_var saved("VELQ_PLATFORM_TEST_VAR");
  ASSERT_TRUE(env::set("VELQ_PLATFORM_TEST_VAR", ""));
  EXPECT_EQ(env::get("VELQ_PLATFORM_TEST_VAR"), std::optional<std::string>(""));
  EXPECT_EQ(env::snapshot().get("VELQ_PLATFORM_TEST_VAR"), std::optional<std::string>(""));

  ASSERT_TRUE(env::unset("VELQ_PLATFORM_TEST_VAR"));
  EXPECT_EQ(env::get("VELQ_PLATFORM_TEST_VAR"), std::nullopt);
  EXPECT_FALSE(env::snapshot().contains("VELQ_PLATFORM_TEST_VAR"));
  // Unsetting what is not there is no error.
  EXPECT_TRUE(env::unset("VELQ_PLATFORM_TEST_VAR"));
}

TEST(Env, ValuesRoundTrip) {
  Saved_var saved("VELQ_PLATFORM_TEST_VAR");
  for (std::string value : {"plain", "with spaces", "a=b=c", "caf\xc3\xa9", "line\nfeed"}) {
    ASSERT_TRUE(env::set("VELQ_PLATFORM_TEST_VAR", value));
    EXPECT_EQ(env::get("VELQ_PLATFORM_TEST_VAR"), value);
    EXPECT_EQ(env::snapshot().get("VELQ_PLATFORM_TEST_VAR"), value);
  }
}

TEST(Env, RejectsWhatTheSystemWouldCut) {
  Saved_var saved("VELQ_PLATFORM_TEST_VAR");
  ASSERT_TRUE(env::set("VELQ_PLATFORM_TEST_VAR", "kept"));
  struct Case {
    std::string name;
    std::string value;
  };
  const Case cases[] = {
      {"", "x"},
      {"VELQ_PLATFORM=TEST_VAR", "x"},
      {std::string("VELQ_PLATFORM_TEST_VAR\0X", 24), "x"},
      {"VELQ_PLATFORM_TEST_VAR", std::string("cut\0here", 8)},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(env::set(c.name, c.value)) << c.name;
    EXPECT_EQ(env::get("VELQ_PLATFORM_TEST_VAR"), "kept") << c.name;
  }
  EXPECT_FALSE(env::unset("A=B"));
  EXPECT_FALSE(env::unset(std::string("VELQ_PLATFORM_TEST_VAR\0", 23)));
  EXPECT_EQ(env::get("VELQ_PLATFORM_TEST_VAR"), "kept");
}

TEST(Env, UndefinedMessage) {
  EXPECT_EQ(env::undefined("PATH").message, "environment variable PATH: undefined");
}

}  // namespace
