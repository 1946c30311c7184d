/*
 * Checks the environment calls against the test process's own environment: what set, unset or
 * apply changes must show up in get and often in a fresh snapshot too. Since the tests share that
 * environment, each one that writes first creates a Saved_var per variable, whose destructor puts
 * the old state back even when a failed ASSERT leaves the test early.
 */
#include "common/platform/env.hpp"

#include <gtest/gtest.h>

namespace {

namespace env = platform::env;

// Restores a variable the test changes.
class Saved_var {
 public:
  explicit Saved_var(std::string name) : name_(std::move(name)), old_(env::get(name_)) {}
  ~Saved_var() {
    // An absent old value means the variable did not exist, so it is removed again; setting it to
    // "" would leave an empty variable behind.
    if (old_)
      (void)env::set(name_, *old_);
    else
      (void)env::unset(name_);
  }

 private:
  // Must stay declared before old_: members are initialized in declaration order, and old_ is read
  // through name_.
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
  // An '=' in the value is legal, since only the first one ends the name: "a=b=c" must come back
  // whole from the snapshot too. The bytes c3 a9 are one UTF-8 character, which Windows converts
  // to wide text and back.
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
  // The explicit lengths keep the NUL inside the string: 22 characters of name, the NUL and "X"
  // make 24, and "cut", the NUL and "here" make 8. Cut at the NUL, the last two cases would both
  // hit the variable that has to stay "kept".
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

TEST(Env, ApplyReplacesTheEnvironmentInOneStep) {
  const std::string a = "VELQ_PLATFORM_APPLY_A", b = "VELQ_PLATFORM_APPLY_B",
                    c = "VELQ_PLATFORM_APPLY_C", d = "VELQ_PLATFORM_APPLY_D";
  Saved_var saved_a(a), saved_b(b), saved_c(c), saved_d(d);
  ASSERT_TRUE(env::set(a, "old"));
  ASSERT_TRUE(env::set(b, "gone"));
  // Leaves out a and b, which were just set; c and d are taken to be absent at this point.
  const auto others = env::snapshot().entries().size() - 2;

  // One call covers replacing (a), removing (b), adding (c, d) and a name given twice, where the
  // later "3" wins over "x".
  ASSERT_TRUE(env::apply({{a, "1"}, {b, std::nullopt}, {c, "x"}, {c, "3"}, {d, ""}}));
  EXPECT_EQ(env::get(a), "1");
  EXPECT_EQ(env::get(b), std::nullopt);
  EXPECT_EQ(env::get(c), "3");
  EXPECT_EQ(env::get(d), std::optional<std::string>(""));
  const auto after = env::snapshot();
  // a, c and d remain of the four, hence 3.
  EXPECT_EQ(after.entries().size(), others + 3);
  EXPECT_EQ(after.get(c), "3");

  // The single-variable calls go on working on the new environment.
  ASSERT_TRUE(env::set(a, "2"));
  ASSERT_TRUE(env::set(b, "back"));
  ASSERT_TRUE(env::unset(c));
  EXPECT_EQ(env::get(a), "2");
  EXPECT_EQ(env::get(b), "back");
  EXPECT_EQ(env::get(c), std::nullopt);

  // A refused change leaves everything as it was.
  EXPECT_FALSE(env::apply({{a, "3"}, {"VELQ=BAD", "x"}}));
  EXPECT_FALSE(env::apply({{a, "3"}, {d, std::string("cut\0here", 8)}}));
  EXPECT_EQ(env::get(a), "2");
  EXPECT_EQ(env::get(d), std::optional<std::string>(""));

  if (base::host_style == base::PathStyle::windows) {
    ASSERT_TRUE(env::apply({{"velq_platform_apply_a", "any case"}}));
    EXPECT_EQ(env::get(a), "any case");
    // Still 3: b came back and c went, and the lower-case name changed a instead of adding an
    // entry.
    EXPECT_EQ(env::snapshot().entries().size(), others + 3);
  }
}

TEST(Env, UndefinedMessage) {
  EXPECT_EQ(env::undefined("PATH").message, "environment variable PATH: undefined");
}

}  // namespace
