/*
 * Evaluates small commands built from converted results and checks the exit code and the captured
 * error text.
 */
#include "project-tool/velq_exe_lib.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "common/base/strings.hpp"

namespace {

cli::Cmd_info velq_info() {
  cli::Cmd_info info;
  info.name = "velq";
  return info;
}

TEST(RresultToTermResult, ErrorsBecomeFatalLines) {
  const char* const messages[] = {"boom", "first line\nsecond line", ""};
  for (const char* m : messages) {
    SCOPED_TRACE(m);
    std::ostringstream err;
    cli::Eval_options options;
    options.err = &err;
    auto cmd = cli::Cmd<cli::Unit>(
        velq_info(), cli::ret(cli::const_(velq_exe_lib::rresult_to_term_result(base::fail(m)))));
    EXPECT_EQ(cli::eval(cmd, {"velq"}, options), 124);
    // Continuation lines are indented by six spaces, the width of "velq: ". Of the two closing
    // line feeds, one comes from the converter and one from the library.
    std::string expected = "velq: FATAL: " + base::replace_all(m, "\n", "\n      ") + "\n\n";
    EXPECT_EQ(err.str(), expected);
  }
  auto ok = cli::Cmd<cli::Unit>(velq_info(),
                                cli::ret(cli::const_(velq_exe_lib::rresult_to_term_result({}))));
  EXPECT_EQ(cli::eval(ok, {"velq"}), 0);
}

}  // namespace
