#include "installer/runner/error_handling.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/log/log.hpp"
#include "common/log/style.hpp"

namespace eh = velq_install_runner::error_handling;
namespace fp = velq_install_api::forward_progress;
using ::testing::AllOf;
using ::testing::HasSubstr;

namespace {

// Logging as a runner has it once a command's options are read.
class RunnerLog : public ::testing::Test {
 protected:
  void SetUp() override {
    logs::set_program_name("runner");
    logs::set_level(logs::Level::warning);
  }
  void TearDown() override {
    logs::style::set_ansi(logs::style::Stream::err, false);
    logs::set_level(logs::Level::warning);
  }
  static std::string logged(const std::function<void()>& f) {
    ::testing::internal::CaptureStderr();
    f();
    return ::testing::internal::GetCapturedStderr();
  }
};

TEST_F(RunnerLog, RunnerFatalLogTable) {
  const std::string red_error = "runner: [\x1b[31mERROR\x1b[0m] ";
  const std::string id_styled = "\x1b[4;1;31mFATAL [cd0f6a60].\x1b[0m";
  const std::string long_line(70, 'w');
  struct Row {
    const char* name;
    std::optional<logs::Level> level;
    bool styled;
    std::string message;
    std::string expected;
  };
  const Row rows[] = {
      {"id alone", logs::Level::warning, false, "", "runner: [ERROR] FATAL [cd0f6a60].\n\n"},
      {"one line", logs::Level::warning, false, "it broke",
       "runner: [ERROR] FATAL [cd0f6a60]. it broke\n\n\n"},
      {"several lines", logs::Level::error, false, "first\nsecond",
       "runner: [ERROR] FATAL [cd0f6a60]. first\nsecond\n\n\n"},
      {"a first line too long for the rest of the line", logs::Level::debug, false, long_line,
       "runner: [ERROR] FATAL [cd0f6a60].\n" + long_line + "\n\n\n"},
      {"styled id alone", logs::Level::warning, true, "", red_error + id_styled + "\n\n"},
      {"styled lines", logs::Level::warning, true, "first\nsecond",
       red_error + id_styled + " \x1b[1;31mfirst\nsecond\n\x1b[0m\n\n"},
      {"logging off", std::nullopt, false, "it broke", ""},
      {"application level only", logs::Level::app, false, "it broke", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    logs::set_level(row.level);
    logs::style::set_ansi(logs::style::Stream::err, row.styled);
    EXPECT_EQ(logged([&] { eh::runner_fatal_log("cd0f6a60", row.message); }), row.expected);
  }
}

TEST_F(RunnerLog, ResultAdaptersTable) {
  struct Row {
    const char* id;
    std::function<fp::t<int>(bool ok)> adapt;
  };
  const Row rows[] = {
      {"72491215",
       [](bool ok) {
         return eh::map_rresult_error_to_progress(ok ? base::Result<int>(1)
                                                     : base::Result<int>(base::fail("bad thing")));
       }},
      {"3f537898",
       [](bool ok) {
         return eh::map_msg_error_to_progress(ok ? base::Result<int>(1)
                                                 : base::Result<int>(base::fail("bad thing")));
       }},
      {"cd0f6a60",
       [](bool ok) {
         return eh::map_string_error_to_progress(
             ok ? std::expected<int, std::string>(1)
                : std::expected<int, std::string>(std::unexpected("bad thing")));
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    fp::t<int> failed;
    EXPECT_EQ(logged([&] { failed = row.adapt(false); }),
              std::string("runner: [ERROR] FATAL [") + row.id + "]. bad thing\n\n\n");
    ASSERT_TRUE(std::holds_alternative<fp::Stop>(failed));
    EXPECT_EQ(fp::exit_code::to_int_exitcode(std::get<fp::Stop>(failed).code), 20);
    fp::t<int> fine;
    EXPECT_EQ(logged([&] { fine = row.adapt(true); }), "");
    ASSERT_TRUE(fp::is_proceed(fine));
    EXPECT_EQ(std::get<fp::Proceed<int>>(fine).value, 1);
  }
}

TEST_F(RunnerLog, ContinueOrExit) {
  EXPECT_EQ(eh::continue_or_exit(fp::t<int>{eh::return_(5)}), 5);
  for (const auto code : fp::exit_code::values()) {
    EXPECT_EXIT(eh::continue_or_exit(fp::t<int>{fp::Stop{code}}),
                ::testing::ExitedWithCode(fp::exit_code::to_int_exitcode(code)), "");
  }
  EXPECT_THROW(eh::continue_or_exit(fp::t<int>{fp::Completed{}}), std::invalid_argument);
}

TEST_F(RunnerLog, CatchAndExitOnError) {
  std::string out;
  EXPECT_EQ(logged([&] {
              out = eh::catch_and_exit_on_error("f59b4702", [] { return std::string("v"); });
            }),
            "");
  EXPECT_EQ(out, "v");
  EXPECT_EXIT(eh::catch_and_exit_on_error(
                  "f59b4702", [] { return eh::continue_or_exit(fp::t<int>{fp::Completed{}}); }),
              ::testing::ExitedWithCode(21),
              ::testing::StrEq("runner: [ERROR] FATAL [f59b4702]. Unexpected 'Completed' forward "
                               "progress\n\n\n"));
  EXPECT_EXIT(eh::catch_and_exit_on_error("f59b4702",
                                          [] {
                                            return eh::continue_or_exit(fp::t<int>{
                                                fp::Stop{fp::Exit_code::Exit_reboot_needed}});
                                          }),
              ::testing::ExitedWithCode(23), ::testing::StrEq(""));
}

}  // namespace
