#include "installer/runner/cmdliner_runner.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace cr = velq_install_runner::cmdliner_runner;
namespace fp = velq_install_api::forward_progress;
using fp::Exit_code;

namespace {

cli::Term<fp::t<int>> progress_t(fp::t<int> p) { return cli::const_(std::move(p)); }

// A command whose action records the value the unwrapped term gave.
cli::Cmd<cli::Unit> recording(cli::Term<int> term, std::optional<int>& seen) {
  return cli::Cmd<cli::Unit>(cli::Cmd_info{"c", "doc", {}, std::nullopt, "COMMON OPTIONS"},
                             cli::app([&seen](int v) { seen = v; }, std::move(term)));
}

int run(const cli::Cmd<cli::Unit>& cmd) {
  std::ostringstream out, err;
  return cli::eval(cmd, {"c"}, {false, &out, &err});
}

TEST(UnwrapProgress, ProceedAndCompleted) {
  struct Row {
    const char* name;
    fp::t<int> progress;
    std::optional<int> with_default;
  };
  const Row rows[] = {
      {"proceed", fp::Proceed<int>{3, fp::stderr_fatallog}, 3},
      {"completed", fp::Completed{}, 7},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::optional<int> seen;
    EXPECT_EQ(run(recording(cr::unwrap_progress_t(7, progress_t(row.progress)), seen)), 0);
    EXPECT_EQ(seen, row.with_default);
  }
  std::optional<int> seen;
  EXPECT_EQ(run(recording(cr::unwrap_progress_nodefault_t(
                              progress_t(fp::Proceed<int>{3, fp::stderr_fatallog})),
                          seen)),
            0);
  EXPECT_EQ(seen, 3);
  try {
    run(recording(cr::unwrap_progress_nodefault_t(progress_t(fp::Completed{})), seen));
    ADD_FAILURE() << "no failure";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Completed forward progress was not expected");
  }
}

TEST(UnwrapProgress, StopEndsTheProcessBeforeTheAction) {
  for (const auto code : {Exit_code::Exit_transient_failure, Exit_code::Exit_upgrade_required}) {
    const auto term = cli::app(
        [](int v) {
          std::fputs("the action ran\n", stderr);
          return v;
        },
        cr::unwrap_progress_nodefault_t(progress_t(fp::Stop{code})));
    std::optional<int> seen;
    EXPECT_EXIT(run(recording(term, seen)),
                ::testing::ExitedWithCode(fp::exit_code::to_int_exitcode(code)),
                ::testing::Not(::testing::HasSubstr("the action ran")));
  }
}

TEST(EvalProgress, OutcomeTable) {
  enum class Term_does { proceed, complete, stop_24, report_error, throw_ };
  struct Row {
    const char* name;
    Term_does does;
    std::vector<std::string> argv;
    int code;
  };
  const Row rows[] = {
      {"proceed", Term_does::proceed, {"p"}, 0},
      {"completed", Term_does::complete, {"p"}, 0},
      {"stop", Term_does::stop_24, {"p"}, 24},
      {"help", Term_does::stop_24, {"p", "--help"}, 0},
      {"unknown option", Term_does::proceed, {"p", "--bogus"}, 21},
      {"term error", Term_does::report_error, {"p"}, 20},
      {"exception", Term_does::throw_, {"p"}, 20},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto term = cli::ret(cli::app([does = row.does]() -> cli::Ret<fp::t<int>> {
      switch (does) {
        case Term_does::proceed:
          return cli::Ret<fp::t<int>>::ok(fp::Proceed<int>{1, fp::stderr_fatallog});
        case Term_does::complete:
          return cli::Ret<fp::t<int>>::ok(fp::Completed{});
        case Term_does::stop_24:
          return cli::Ret<fp::t<int>>::ok(fp::Stop{Exit_code::Exit_upgrade_required});
        case Term_does::report_error:
          return cli::Ret<fp::t<int>>::error("it went wrong");
        case Term_does::throw_:
          throw std::runtime_error("escaped");
      }
      return cli::Ret<fp::t<int>>::error("unreachable");
    }));
    const cli::Cmd<fp::t<int>> cmd(cli::Cmd_info{"p", "doc", {}, std::nullopt, "COMMON OPTIONS"},
                                   term);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int code = cr::eval_progress(cmd, row.argv);
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, row.code);
  }
}

}  // namespace
