// Running a program whose failure must stop the installer.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velq_install_api {

struct Spawn_options {
  // Which exit codes count as success; 0 only when empty.
  std::function<bool(int)> is_success_exit_code;
  // A child that follows the convention ends with 20 to 24 to ask the
  // installer to halt for that reason.
  bool follows_exit_code_convention = true;
};

// Runs the command with inherited standard streams (OCAMLRUNPARAM=b unless
// the parent has a non-empty one) and returns when its exit code counts as
// success; otherwise reports under `id` on standard error and ends the
// process with 20, or with the child's 20 to 24 when it follows the
// convention.
void log_spawn_onerror_exit(std::string_view id, const std::vector<std::string>& command,
                            const Spawn_options& options = {});

}  // namespace velq_install_api
