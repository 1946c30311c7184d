/*
 * Prepares the environment that child processes inherit: a process-id guard against nesting, the
 * MSYS2 variables of a target ABI, and a PATH with MSYS2 in front. The string functions take a
 * path style and touch no environment, so the rules of either platform can run on any host; the
 * other functions apply them to an Env or a Context. set_msys2_entries joins the parts: it finds
 * the directory, picks the flavour, sets the variables, then prunes PATH before adding to it. That
 * order keeps repeated calls from piling up entries when the directory is named MSYS2.
 */
#include "runtime/lib/velq_environment.hpp"

#include "common/base/path_list.hpp"
#include "common/base/strings.hpp"
#include "common/log/log.hpp"
#include "common/platform/process.hpp"

namespace velq_environment {
namespace {

using base::PathStyle;
using base::Result;

// Rows are matched by index with flavour_abis below, so a row added, removed or moved here needs
// the same change there.
constexpr Msys2_flavour flavours[] = {
    {"CLANG64", "x86_64", "x86_64-w64-mingw32", "clang64", "x86_64-w64-mingw32", "clang64",
     "mingw-w64-clang-x86_64"},
    {"CLANGARM64", "aarch64", "aarch64-w64-mingw32", "clangarm64", "aarch64-w64-mingw32",
     "clangarm64", "mingw-w64-clang-aarch64"},
    {"MINGW32", "i686", "i686-w64-mingw32", "mingw32", "i686-w64-mingw32", "mingw32",
     "mingw-w64-i686"},
};
constexpr std::string_view flavour_abis[] = {"windows_x86_64", "windows_arm64", "windows_x86"};

std::string in_dir(std::initializer_list<std::string_view> segments, PathStyle style) {
  std::string sep(1, base::path::dir_sep(style));
  std::string out;
  for (auto s : segments) out += sep + std::string(s);
  return out;
}

}  // namespace

// The comparison is on text, not numbers. For process 42, unset, "0" and "42" give false, while
// "17" and the empty string give true.
bool is_nested(const std::optional<std::string>& guard_value, int own_pid) {
  std::string value = guard_value.value_or("0");
  return value != "0" && value != std::to_string(own_pid);
}

// A nested process leaves the variable alone, so its own children still see the outermost holder's
// id and count as nested too.
Result<bool> mark_velq_mutating_ancestor_process(platform::env::Env& env) {
  int pid = platform::process::current_pid();
  if (is_nested(env.get(guard_variable), pid)) return true;
  VELQ_CHECK(env.set(guard_variable, std::to_string(pid)));
  return false;
}

std::string platform_path_norm(std::string_view path, PathStyle style) {
  return style == PathStyle::windows ? base::ascii_lowercase(path) : std::string(path);
}

bool path_contains(std::string_view path, std::string_view fragment, PathStyle style) {
  return platform_path_norm(path, style).find(platform_path_norm(fragment, style)) !=
         std::string::npos;
}

bool path_starts_with(std::string_view path, std::string_view prefix, PathStyle style) {
  return platform_path_norm(path, style).starts_with(platform_path_norm(prefix, style));
}

bool path_ends_with(std::string_view path, std::string_view suffix, PathStyle style) {
  return platform_path_norm(path, style).ends_with(platform_path_norm(suffix, style));
}

std::optional<Msys2_flavour> msys2_flavour(std::string_view target_abi) {
  for (std::size_t i = 0; i < std::size(flavour_abis); ++i)
    if (flavour_abis[i] == target_abi) return flavours[i];
  return std::nullopt;
}

// The two prefixes are MSYS2's own paths, such as /clang64, so they take a forward slash whatever
// the host's path style.
std::vector<std::pair<std::string, std::string>> msys2_variables(const Msys2_flavour& f) {
  return {
      {"MSYSTEM", std::string(f.msystem)},
      {"MSYSTEM_CARCH", std::string(f.msystem_carch)},
      {"MSYSTEM_CHOST", std::string(f.msystem_chost)},
      {"MSYSTEM_PREFIX", "/" + std::string(f.subsystem_dir)},
      {"MINGW_CHOST", std::string(f.mingw_chost)},
      {"MINGW_PREFIX", "/" + std::string(f.mingw_dir)},
      {"MINGW_PACKAGE_PREFIX", std::string(f.mingw_package_prefix)},
      {"MSYS2_ARG_CONV_EXCL", "*"},
  };
}

std::string prune_path_value_of_msys2(std::string_view path_value, std::string_view subsystem_dir,
                                      PathStyle style) {
  const std::string usr_bin = in_dir({"MSYS2", "usr", "bin"}, style);
  const std::string subsystem_bin = in_dir({"MSYS2", subsystem_dir, "bin"}, style);
  std::vector<std::string> kept;
  for (auto& entry : base::split_path_list(path_value, style)) {
    // Dropping empty entries also means that an input of only separators gives an empty value.
    if (entry.empty()) continue;
    if (path_ends_with(entry, usr_bin, style) || path_ends_with(entry, subsystem_bin, style))
      continue;
    kept.push_back(std::move(entry));
  }
  return base::join_path_list(kept, style);
}

// The subsystem directory comes first, so its programs win over those of the same name in usr/bin.
std::string msys2_path_value(std::string_view msys2_dir, std::string_view subsystem_dir,
                             std::string_view path_value, PathStyle style) {
  namespace path = base::path;
  std::vector<std::string> entries{
      path::join(path::join(msys2_dir, subsystem_dir, style), "bin", style),
      path::join(path::join(msys2_dir, "usr", style), "bin", style)};
  // An empty rest would leave an empty last entry, which POSIX shells read
  // as the current directory.
  if (!path_value.empty()) entries.emplace_back(path_value);
  return base::join_path_list(entries, style);
}

// An unset PATH is an error here, not an empty list.
Result<void> prune_path_of_msys2(std::string_view subsystem_dir, platform::env::Env& env) {
  auto value = VELQ_TRY(platform::env::get_required(env, "PATH"));
  return env.set("PATH", prune_path_value_of_msys2(value, subsystem_dir, env.style()));
}

// An unsupported ABI fails before anything is set, but a failure on PATH comes after the variables
// are set and leaves them in place.
Result<void> set_msys2_entries(bool skip_path_changes, std::string_view target_abi,
                               velq_context::Context& context) {
  auto msys2_dir = VELQ_TRY(context.get_msys2_dir_opt());
  if (!msys2_dir) return {};
  auto flavour = msys2_flavour(target_abi);
  if (!flavour)
    return base::fail("The target platform name '" + std::string(target_abi) +
                      "' is not a supported Windows platform");
  platform::env::Env& env = *context.host().env;
  for (const auto& [name, value] : msys2_variables(*flavour)) VELQ_CHECK(env.set(name, value));
  if (skip_path_changes) return {};
  VELQ_CHECK(prune_path_of_msys2(flavour->subsystem_dir, env));
  // Read back after pruning, so the new front entries are joined to the pruned list and not to the
  // old one.
  auto pruned = env.get("PATH").value_or("");
  return env.set(
      "PATH", msys2_path_value(*msys2_dir, flavour->subsystem_dir, pruned, context.host().style));
}

// Only builds the path; whether the program exists is not checked.
Result<std::vector<std::string>> env_exe_wrapper(velq_context::Context& context) {
  auto msys2_dir = VELQ_TRY(context.get_msys2_dir_opt());
  if (!msys2_dir) return std::vector<std::string>{};
  logs::debug("MSYS2 directory: {}", *msys2_dir);
  const auto style = context.host().style;
  namespace path = base::path;
  auto bin = path::join(path::join(*msys2_dir, "usr", style), "bin", style);
  return std::vector<std::string>{
      path::join(bin, style == PathStyle::windows ? "env.exe" : "env", style)};
}

}  // namespace velq_environment
