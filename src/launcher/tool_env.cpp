/*
 * Points a tool's environment at libraries and configuration files found by their position
 * relative to the tool's own path. The candidates are computed as plain text first, and each is
 * applied only if it exists on disk. Edits of list variables all pass through one function that
 * handles missing directories and duplicates, with prepending or appending handed in as a
 * callable. Errors from a disk check or an environment write go back to the caller, and edits made
 * before the error are not rolled back.
 */
#include "launcher/tool_env.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "common/base/strings.hpp"
#include "common/log/log.hpp"
#include "common/platform/files.hpp"
#include "launcher/dispatch.hpp"

namespace cmdline {
namespace {

namespace path = base::path;

// The separator comes from the given style and not from the host, so a Windows layout can be
// computed on a POSIX machine.
std::string under(std::string_view dir, std::initializer_list<std::string_view> segments,
                  base::PathStyle style) {
  std::string out(dir);
  for (auto s : segments) out = path::join(out, s, style);
  return out;
}

// An unset prefix and an empty one both count as no active switch.
bool switch_active(const Env& env) { return !env.get("OPAM_SWITCH_PREFIX").value_or("").empty(); }

}  // namespace

// Works on the text alone and never looks at the disk. For /h/usr/bin/ocaml the three parents are
// /h/usr/bin, /h/usr and /h, so the bytecode tree is /h/desktop/bc. For /h/bin/dune the second
// parent is already /h, which puts the enduser configuration at /h/usr/lib/findlib-enduser.conf.
Tool_paths tool_paths(std::string_view tool_path, base::PathStyle style) {
  const std::string d1 = path::parent(tool_path, style);
  const std::string d2 = path::parent(d1, style);
  const std::string d3 = path::parent(d2, style);
  const std::string bc = under(d3, {"desktop", "bc"}, style);
  return Tool_paths{
      under(bc, {"lib", "ocaml"}, style),
      under(bc, {"lib", "ocaml", "stublibs"}, style),
      under(bc, {"lib", "stublibs"}, style),
      under(bc, {"usr", "bin"}, style),
      under(d3, {"usr", "lib", "findlib-precompiled.conf"}, style),
      under(d2, {"usr", "lib", "findlib-enduser.conf"}, style),
  };
}

std::string prepend_mutation(std::string_view name, std::string_view current, std::string_view dir,
                             char sep) {
  logs::debug("Prepending {} to {}", dir, name);
  // Joining to an empty value would leave a dangling separator, and with it an empty list entry.
  if (current.empty()) return std::string(dir);
  return fmt::format("{}{}{}", dir, sep, current);
}

std::string append_mutation(std::string_view name, std::string_view current, std::string_view dir,
                            char sep) {
  logs::debug("Appending {} to {}", dir, name);
  if (current.empty()) return std::string(dir);
  return fmt::format("{}{}{}", current, sep, dir);
}

base::Result<void> when_dir_exists_mutate_pathlike_env(Env& env, std::string_view name,
                                                       const Pathlike_mutation& mutation,
                                                       std::string_view dir) {
  auto current = env.get(name);
  std::vector<std::string> entries;
  if (current) entries = base::split(*current, std::string(1, list_separator(env.style())));
  // A directory that is not there counts as success and leaves the variable untouched; only a
  // failing check is an error.
  if (!VELQ_TRY(platform::files::is_directory(dir))) return {};
  // Entries are compared as exact text, so "/a" and "/a/" are different. A directory already
  // listed keeps its place, even when the caller wanted it first.
  if (std::find(entries.begin(), entries.end(), dir) != entries.end()) {
    logs::debug("Skipping adding pre-existent {} to PATH", dir);
    return {};
  }
  return env.set(name, mutation(current.value_or(""), dir));
}

namespace {

using Edit = std::string (*)(std::string_view name, std::string_view current, std::string_view dir,
                             char sep);

// Adapts a four-argument edit to the two-argument mutation. The lambda captures by reference,
// which holds because the mutation runs before this call returns.
base::Result<void> when_dir_exists_edit(Env& env, std::string_view name, std::string_view dir,
                                        Edit edit) {
  const char sep = list_separator(env.style());
  return when_dir_exists_mutate_pathlike_env(
      env, name,
      [&](std::string_view current, std::string_view d) { return edit(name, current, d, sep); },
      dir);
}

}  // namespace

base::Result<void> when_dir_exists_prepend_pathlike_env(Env& env, std::string_view name,
                                                        std::string_view dir) {
  return when_dir_exists_edit(env, name, dir, prepend_mutation);
}

base::Result<void> when_dir_exists_append_pathlike_env(Env& env, std::string_view name,
                                                       std::string_view dir) {
  return when_dir_exists_edit(env, name, dir, append_mutation);
}

base::Result<void> when_path_exists_set_env(Env& env, std::string_view name, std::string_view p) {
  // When the path is missing, an inherited value of the variable stays in force.
  if (!VELQ_TRY(platform::files::exists(p))) return {};
  logs::debug("Setting {} to {}", name, p);
  return env.set(name, p);
}

base::Result<void> set_precompiled_env(std::string_view tool_path, Env& env) {
  const auto paths = tool_paths(tool_path, env.style());
  // Has to come before the switch test, because OCAMLLIB is also wanted while a switch is active.
  VELQ_CHECK(when_path_exists_set_env(env, "OCAMLLIB", paths.ocamllib));
  if (switch_active(env)) return {};
  VELQ_CHECK(when_path_exists_set_env(env, "OCAMLFIND_CONF", paths.precompiled_findlib));
  // Each prepend lands in front of the one before, so the order of calls is the reverse of the
  // search order: PATH ends up as programs, stublibs, ocamllib_stublibs, then the old value.
  VELQ_CHECK(when_dir_exists_prepend_pathlike_env(env, "PATH", paths.ocamllib_stublibs));
  VELQ_CHECK(when_dir_exists_prepend_pathlike_env(env, "PATH", paths.stublibs));
  return when_dir_exists_prepend_pathlike_env(env, "PATH", paths.programs);
}

base::Result<void> set_enduser_env(std::string_view tool_path, Env& env) {
  // Unlike the bytecode case, an active switch here leaves the environment entirely unchanged.
  if (switch_active(env)) return {};
  return when_path_exists_set_env(env, "OCAMLFIND_CONF",
                                  tool_paths(tool_path, env.style()).enduser_findlib);
}

base::Result<void> setup_bytecode_env(std::string_view tool_path, Env& env) {
  logs::debug(
      "Detected precompiled invocation of non-opam command. Setting environment to have "
      "relocatable findlib configuration and stub libraries");
  return set_precompiled_env(tool_path, env);
}

base::Result<void> setup_nativecode_env(std::string_view tool_path, Env& env) {
  logs::debug(
      "Detected enduser invocation of non-opam command. Setting environment to have install-time "
      "findlib configuration");
  return set_enduser_env(tool_path, env);
}

}  // namespace cmdline
