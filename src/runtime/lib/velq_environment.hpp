// The process environment of a runtime-side program: the nesting guard that
// tells a program started by another program of the distribution that it is
// nested, the MSYS2 variables per target ABI, the removal of MSYS2 entries
// from PATH, and the env.exe prefix that runs a command through MSYS2.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/base/path.hpp"
#include "common/base/result.hpp"
#include "common/platform/env.hpp"
#include "runtime/lib/velq_context.hpp"

namespace velq_environment {

// The variable holding the decimal process id of the guard's holder.
inline constexpr std::string_view guard_variable = "VELQ_GUARD";

// True when this process is nested below the guard's holder (nothing is
// changed); false when this process now holds the guard (set in `env`).
base::Result<bool> mark_velq_mutating_ancestor_process(
    platform::env::Env& env = platform::env::process_env());
// The decision alone: nested when the value (unset reads "0") is neither "0"
// nor the own process id.
bool is_nested(const std::optional<std::string>& guard_value, int own_pid);

// The form in which paths are compared: ASCII letters lowered on Windows,
// unchanged on POSIX. An empty fragment, prefix or suffix always matches.
std::string platform_path_norm(std::string_view path, base::PathStyle style = base::host_style);
bool path_contains(std::string_view path, std::string_view fragment,
                   base::PathStyle style = base::host_style);
bool path_starts_with(std::string_view path, std::string_view prefix,
                      base::PathStyle style = base::host_style);
bool path_ends_with(std::string_view path, std::string_view suffix,
                    base::PathStyle style = base::host_style);

// One row of the MSYS2 flavour table.
struct Msys2_flavour {
  std::string_view msystem;
  std::string_view msystem_carch;
  std::string_view msystem_chost;
  std::string_view subsystem_dir;
  std::string_view mingw_chost;
  std::string_view mingw_dir;
  std::string_view mingw_package_prefix;
};
// The row of a target ABI name (compared exactly); none for an ABI without
// an MSYS2 flavour.
std::optional<Msys2_flavour> msys2_flavour(std::string_view target_abi);
// The eight variables of a flavour, in the order they are set.
std::vector<std::pair<std::string, std::string>> msys2_variables(const Msys2_flavour& flavour);

// A PATH value without empty entries and without the entries that end in
// <sep>MSYS2<sep>usr<sep>bin or <sep>MSYS2<sep><subsystem dir><sep>bin.
std::string prune_path_value_of_msys2(std::string_view path_value, std::string_view subsystem_dir,
                                      base::PathStyle style = base::host_style);
// The PATH that puts MSYS2's subsystem and usr bin directories in front of
// the pruned value.
std::string msys2_path_value(std::string_view msys2_dir, std::string_view subsystem_dir,
                             std::string_view path_value, base::PathStyle style = base::host_style);

// Rewrites PATH without its MSYS2 entries (see above).
base::Result<void> prune_path_of_msys2(std::string_view subsystem_dir,
                                       platform::env::Env& env = platform::env::process_env());

// When the installation has an MSYS2 directory: sets the MSYS2 variables of
// the target ABI and, unless skip_path_changes, puts MSYS2 in front of PATH,
// in the context's environment.
base::Result<void> set_msys2_entries(
    bool skip_path_changes, std::string_view target_abi,
    velq_context::Context& context = velq_context::process_context());

// The command prefix: empty, or MSYS2's usr/bin/env(.exe) alone.
base::Result<std::vector<std::string>> env_exe_wrapper(
    velq_context::Context& context = velq_context::process_context());

}  // namespace velq_environment
