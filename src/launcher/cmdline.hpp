// The child command of the launcher: the dispatch on the name it was
// started under, the real tool behind a shim, the tool's environment, the
// banner and the first-use system initialisation.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/base/result.hpp"
#include "launcher/banner.hpp"
#include "launcher/dispatch.hpp"
#include "launcher/first_use.hpp"
#include "launcher/tool_env.hpp"

namespace cmdline {

// Where the authoritative opam is expected, computed once per process.
const std::optional<std::string>& find_authoritative_opam_exe();

// The install mode's bytecode test of an absolute command path.
base::Result<bool> is_bytecode_exe(std::string_view abs_cmd_path);

// The absolute command path of the invoked name and the real tool to run.
base::Result<std::pair<std::string, std::string>> get_abs_cmd_and_real_exe(
    bool opam, std::string_view invoked);

// The child command for the argument vector (program name first), with the
// tool's variables set and, when `nested` is false and the tool is native,
// the system initialised.
base::Result<std::vector<std::string>> create_and_setenv_if_necessary(
    bool nested, const std::vector<std::string>& argv);

}  // namespace cmdline
