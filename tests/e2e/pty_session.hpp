// Running a program on a pseudo-terminal of its own (POSIX hosts), as a user
// at a console would: its standard input, output and error are the terminal,
// the test types answers when the program has asked, and reads everything
// the program wrote. Echo and output processing are off, so the output is
// exactly the program's bytes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/base/env_map.hpp"

namespace pty_session {

// Typed once the output holds `after` for the `count`-th time.
struct Answer {
  std::string after;
  int count = 1;
  std::string text;  // "\x04" at the start of a line is the end of input
};

struct Result {
  std::optional<int> exit_code;  // 128 + n for a signal; none on a timeout
  std::string output;
};

Result run(const std::vector<std::string>& argv, const base::EnvMap& env,
           const std::vector<Answer>& answers, int timeout_seconds = 60);

}  // namespace pty_session
