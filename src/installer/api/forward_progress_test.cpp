/*
 * Checks the chaining of installer steps, where each step yields a value to go on with, a stop
 * code or an early completion, and checks the exit codes, error ids and fatal logging that go with
 * it. Tests that need a logger mostly pass one from a Recorder, so that they can count and read
 * the reports afterwards. The logger that writes to standard error has its own fixture, which
 * captures the stream with styling off and on. Tables hold the cases, and SCOPED_TRACE names the
 * failing row.
 */
#include "installer/api/forward_progress.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/log/style.hpp"
#include "common/platform/digest.hpp"

namespace fp = velq_install_api::forward_progress;
using fp::Exit_code;

namespace {

// Owns copies of both strings, because the logger receives views whose text may be gone once the
// call returns.
struct Report {
  std::string id;
  std::string message;
};

// A fatal logger that remembers what it was asked to report.
struct Recorder {
  std::vector<Report> reports;
  fp::fatallog log() {
    // The closure holds a pointer to this Recorder, so the Recorder must stay in place and outlive
    // each logger made from it and each Proceed that carries one. The tests declare it before
    // those values for that reason.
    return [this](std::string_view id, std::string_view m) {
      reports.push_back({std::string(id), std::string(m)});
    };
  }
};

TEST(ExitCode, TableOfTheFiveCodes) {
  struct Row {
    Exit_code code;
    std::string_view name;
    int exit;
    std::string_view sentence;
  };
  // The rows stand in the order of values(), because the loop below compares the two by index.
  const Row rows[] = {
      {Exit_code::Exit_transient_failure, "Exit_transient_failure", 20,
       "A transient failure occurred."},
      {Exit_code::Exit_unrecoverable_failure, "Exit_unrecoverable_failure", 21,
       "An unrecoverable failure occurred."},
      {Exit_code::Exit_restart_needed, "Exit_restart_needed", 22,
       "The process needs to be restarted."},
      {Exit_code::Exit_reboot_needed, "Exit_reboot_needed", 23, "The machine needs rebooting."},
      {Exit_code::Exit_upgrade_required, "Exit_upgrade_required", 24,
       "An upgrade needs to happen."},
  };
  // A difference in size ends the test here, before the loop could read past the end of values().
  ASSERT_EQ(fp::exit_code::values().size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(fp::exit_code::values()[i], rows[i].code);
    EXPECT_EQ(fp::exit_code::show(rows[i].code), rows[i].name);
    EXPECT_EQ(fp::exit_code::pp(rows[i].code), rows[i].name);
    EXPECT_EQ(fp::exit_code::to_int_exitcode(rows[i].code), rows[i].exit);
    EXPECT_EQ(fp::exit_code::to_short_sentence(rows[i].code), rows[i].sentence);
  }
  // 19 and 25 lie just outside the range 20 to 24 and pin both of its ends.
  for (int code : {-1, 0, 1, 2, 19, 25, 124, 128 + 9})
    EXPECT_FALSE(fp::exit_code::is_int_exitcode(code)) << code;
  for (int code = 20; code <= 24; ++code) EXPECT_TRUE(fp::exit_code::is_int_exitcode(code)) << code;
}

class StderrFatallog : public ::testing::Test {
 protected:
  // The styling setting belongs to the whole process, so it is switched off after each test, also
  // after a failed one, to keep escape sequences out of what later tests expect.
  void TearDown() override { logs::style::set_ansi(logs::style::Stream::err, false); }
};

TEST_F(StderrFatallog, OutputTable) {
  const std::string id_plain = "FATAL [0123abcd].";
  const std::string id_styled = "\x1b[4;1;31mFATAL [0123abcd].\x1b[0m";
  struct Row {
    std::string_view message;
    bool styled;
    std::string expected;
  };
  // An empty message gives the id and one line feed. Any other is preceded by a space and followed
  // by two line feeds, even when it ends with one itself, so the fourth row ends with three. With
  // styling on, the first of the two falls inside the styled part and the second comes after the
  // reset.
  const Row rows[] = {
      {"", false, id_plain + "\n"},
      {"x", false, id_plain + " x\n\n"},
      {"first\nsecond", false, id_plain + " first\nsecond\n\n"},
      {"ends with a line end\n", false, id_plain + " ends with a line end\n\n\n"},
      {"", true, id_styled + "\n"},
      {"x", true, id_styled + " \x1b[1;31mx\n\x1b[0m\n"},
      {"first\nsecond", true, id_styled + " \x1b[1;31mfirst\nsecond\n\x1b[0m\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "message '" << row.message << "' styled " << row.styled);
    logs::style::set_ansi(logs::style::Stream::err, row.styled);
    ::testing::internal::CaptureStderr();
    fp::stderr_fatallog("0123abcd", row.message);
    // Reading the captured text also ends the capture, which must happen before the next round
    // starts another.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), row.expected);
  }
}

TEST(ProgressChaining, StopAndCompletedSkipLaterSteps) {
  struct Row {
    const char* name;
    fp::t<int> start;
    bool next_called;
    // When both this and the stop code are absent, the row expects Completed.
    std::optional<int> value;  // of a Proceed result
    std::optional<Exit_code> stop;
  };
  Recorder r;
  const Row rows[] = {
      {"proceed", fp::Proceed<int>{3, r.log()}, true, 4, std::nullopt},
      {"stop", fp::Stop{Exit_code::Exit_reboot_needed}, false, std::nullopt,
       Exit_code::Exit_reboot_needed},
      {"completed", fp::Completed{}, false, std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    bool called = false;
    // The continuation gets the logger along with the value and must build its own outcome:
    // Proceed with 3 becomes Proceed with 4.
    const fp::t<int> bound = fp::bind(row.start, [&](int v, const fp::fatallog& log) -> fp::t<int> {
      called = true;
      return fp::Proceed<int>{v + 1, log};
    });
    EXPECT_EQ(called, row.next_called);
    bool transformed = false;
    // The function given to map returns a plain int, and map wraps it again, so 3 gives the same 4
    // as bind and one expected value serves both.
    const fp::t<int> mapped = fp::map(
        [&](int v) {
          transformed = true;
          return v + 1;
        },
        row.start);
    EXPECT_EQ(transformed, row.next_called);
    for (const fp::t<int>* result : {&bound, &mapped}) {
      if (row.value) {
        // Leaves the test on the wrong alternative, for which the std::get below would throw.
        ASSERT_TRUE(fp::is_proceed(*result));
        EXPECT_EQ(std::get<fp::Proceed<int>>(*result).value, *row.value);
      } else if (row.stop) {
        ASSERT_TRUE(std::holds_alternative<fp::Stop>(*result));
        EXPECT_EQ(std::get<fp::Stop>(*result).code, *row.stop);
      } else {
        EXPECT_TRUE(std::holds_alternative<fp::Completed>(*result));
      }
    }
  }
}

TEST(ProgressChaining, MapKeepsTheFatallog) {
  Recorder r;
  const auto mapped =
      fp::map([](int v) { return v + 1; }, fp::t<int>{fp::Proceed<int>{3, r.log()}});
  // Calling the logger taken out of the mapped value proves that it still leads to the Recorder,
  // which the count of one report then shows.
  std::get<fp::Proceed<int>>(mapped).log("00000000", "m");
  EXPECT_EQ(r.reports.size(), 1u);
}

TEST(ProgressIter, StopsAtTheFirstOutcomeThatIsNotProceed) {
  struct Row {
    const char* name;
    std::vector<fp::t<fp::Unit>> outcomes;  // what the steps return, in order
    std::size_t steps_run;
    std::size_t outcome;  // the variant's index: 0 Completed, 1 Proceed, 2 Stop
  };
  Recorder r;
  const fp::t<fp::Unit> ok = fp::Proceed<fp::Unit>{{}, r.log()};
  // In "second completes" the third step would succeed but must not run, hence two steps and index
  // 0. An empty list counts as Proceed.
  const Row rows[] = {
      {"empty list", {}, 0, 1},
      {"all proceed", {ok, ok, ok}, 3, 1},
      {"second completes", {ok, fp::Completed{}, ok}, 2, 0},
      {"first stops", {fp::Stop{Exit_code::Exit_transient_failure}, ok}, 1, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::size_t> elements;
    // The elements are just indices, so that each step can look up the outcome its row sets for
    // it.
    for (std::size_t i = 0; i < row.outcomes.size(); ++i) elements.push_back(i);
    std::size_t run = 0;
    const auto result = fp::iter(
        r.log(),
        [&](std::size_t i) {
          ++run;
          return row.outcomes[i];
        },
        elements);
    EXPECT_EQ(run, row.steps_run);
    EXPECT_EQ(result.index(), row.outcome);
  }
}

TEST(CatchExceptions, AnEscapingExceptionGives21AfterOneReport) {
  Recorder r;
  // The exception's what() text becomes the message, reported under the id given here. The lambda
  // spells out its return type because a body that only throws would be deduced as void.
  const auto result = fp::catch_exceptions(
      "feedf00d", r.log(),
      [](const fp::fatallog&) -> fp::t<int> { throw std::runtime_error("the step broke"); });
  ASSERT_TRUE(std::holds_alternative<fp::Stop>(result));
  EXPECT_EQ(fp::exit_code::to_int_exitcode(std::get<fp::Stop>(result).code), 21);
  ASSERT_EQ(r.reports.size(), 1u);
  EXPECT_EQ(r.reports[0].id, "feedf00d");
  EXPECT_EQ(r.reports[0].message, "the step broke");
}

TEST(CatchExceptions, AStepThatReturnsIsPassedThrough) {
  Recorder r;
  const auto result = fp::catch_exceptions("feedf00d", r.log(), [](const fp::fatallog& log) {
    return fp::t<int>{fp::Proceed<int>{7, log}};
  });
  ASSERT_TRUE(fp::is_proceed(result));
  EXPECT_EQ(std::get<fp::Proceed<int>>(result).value, 7);
  // The step was handed the logger, but a normal return must not report anything.
  EXPECT_TRUE(r.reports.empty());
}

TEST(LiftResult, AnErrorIsReportedUnderTheCallersPositionAndGives20) {
  Recorder r;
  // The id is derived from the position of the lift_result call, so that call must stay on the
  // line directly after this one.
  const unsigned line = __LINE__ + 1;
  const auto result = fp::lift_result(r.log(), base::Result<int>(base::fail("no such thing")));
  ASSERT_TRUE(std::holds_alternative<fp::Stop>(result));
  EXPECT_EQ(fp::exit_code::to_int_exitcode(std::get<fp::Stop>(result).code), 20);
  ASSERT_EQ(r.reports.size(), 1u);
  EXPECT_EQ(r.reports[0].id, fp::pos_to_id(__FILE__, line));
  EXPECT_EQ(r.reports[0].message, "no such thing");

  const auto fine = fp::lift_result(r.log(), base::Result<int>(5));
  ASSERT_TRUE(fp::is_proceed(fine));
  EXPECT_EQ(std::get<fp::Proceed<int>>(fine).value, 5);
  // Still the one report from the error above: a success adds none.
  EXPECT_EQ(r.reports.size(), 1u);
}

TEST(PosToId, DependsOnlyOnTheLineAndTheBaseName) {
  // The id is the first eight hex digits of the MD5 of the line number, a comma and the base name,
  // here "12,x.ml".
  const std::string expected = platform::digest::md5_hex("12,x.ml").substr(0, 8);
  // Slashes, backslashes and a bare drive prefix all end the directory part, whichever host runs
  // the test, so the place of a source tree does not change its ids.
  for (const char* file : {"x.ml", "a/b/x.ml", "c:\\d\\x.ml", "C:x.ml", "\\\\srv\\share\\x.ml"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(fp::pos_to_id(file, 12), expected);
  }
  // Another line or another base name must give another id.
  EXPECT_NE(fp::pos_to_id("a/x.ml", 13), expected);
  EXPECT_NE(fp::pos_to_id("a/y.ml", 12), expected);
  const std::string id = fp::pos_to_id("a/x.ml", 12);
  EXPECT_EQ(id.size(), 8u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
}

}  // namespace
