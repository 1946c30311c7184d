/*
 * Rewrites search-path variables so that the directories a user lists come first. For each listed
 * directory the entries it replaces are pruned and then its own are prepended, going from the last
 * listed to the first. Path_vars does both through the Env it was given, using a separator that
 * must be probed before PATH is rewritten. Prefix directories touch every variable of a fixed
 * table, program directories only PATH. A step that fails stops there, with the changes already
 * made left in place.
 */
#include "launcher/pathlike.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/base/strings.hpp"
#include "common/log/log.hpp"

namespace with_velq {
namespace {

// The null device's name, which a user may list to mean nothing.
constexpr std::string_view null_device = "NUL";

// The first two are fixed whatever PATH looks like; probed means the separator found in PATH.
enum class Sep { semicolon, colon, probed };
struct Prefix_row {
  std::string_view variable;
  Sep sep;
  std::vector<std::string_view> segments;
};

// Pruning and prepending both walk these rows, so a variable added here takes part in both.
// Segments are joined below the prefix one by one: C:\A gives C:\A\lib\pkgconfig for
// PKG_CONFIG_PATH.
const std::vector<Prefix_row>& prefix_rows() {
  static const std::vector<Prefix_row> rows = {
      {"INCLUDE", Sep::semicolon, {"include"}},
      {"CPATH", Sep::probed, {"include"}},
      {"COMPILER_PATH", Sep::colon, {"include"}},
      {"LIB", Sep::semicolon, {"lib"}},
      {"LIBRARY_PATH", Sep::colon, {"lib"}},
      {"PKG_CONFIG_PATH", Sep::probed, {"lib", "pkgconfig"}},
      {"PATH", Sep::probed, {"bin"}},
  };
  return rows;
}

std::string sep_text(Sep sep, std::string_view probed) {
  switch (sep) {
    case Sep::semicolon:
      return ";";
    case Sep::colon:
      return ":";
    case Sep::probed:
      break;
  }
  return std::string(probed);
}

// The user's lists are split at ";" even when PATH uses ":". An unset variable and an empty one
// both give no directories.
std::vector<std::string> listed_dirs(const Env& env, std::string_view variable) {
  std::vector<std::string> dirs;
  for (auto& piece : base::split(env.get(variable).value_or(""), ";"))
    if (!piece.empty()) dirs.push_back(std::move(piece));
  return dirs;
}

// Whether a ":"-split of the value yields a lone drive letter before a
// further piece: the "C" of C:\x, or of /usr/bin:C:\x.
bool holds_drive_designator(std::string_view value) {
  auto pieces = base::split(value, ":");
  // The last piece has no ":" after it, so it cannot be a drive letter. "/usr/bin:c" leaves only
  // "/usr/bin" to test, while "/usr/bin:C:\a" leaves "/usr/bin" and "C", and the "C" matches.
  pieces.pop_back();
  return std::ranges::any_of(pieces, [](const std::string& piece) {
    // std::isalpha needs a value in the unsigned char range; a plain char may be negative for
    // bytes outside ASCII.
    return piece.size() == 1 && std::isalpha(static_cast<unsigned char>(piece[0]));
  });
}

}  // namespace

std::string probe_sep_of(std::string_view path_value, base::PathStyle style) {
  if (path_value.find(';') != std::string_view::npos) return ";";
  if (path_value.find(':') == std::string_view::npos) return ";";
  if (style == base::PathStyle::windows && holds_drive_designator(path_value)) return ";";
  return ":";
}

std::optional<std::string> read_path(std::string_view text, base::PathStyle style) {
  if (!base::path::of_string(text, style)) return std::nullopt;
  const char sep = base::path::dir_sep(style);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = base::path::is_sep(text[i], style) ? sep : text[i];
    // The size test lets a second leading separator through, so \\server\share keeps both of its
    // backslashes; a third one would be dropped.
    if (c == sep && out.size() > 1 && out.back() == sep) continue;
    out.push_back(c);
  }
  return out;
}

bool is_path_prefix(std::string_view p, std::string_view e, base::PathStyle style) {
  if (!e.starts_with(p)) return false;
  const char sep = base::path::dir_sep(style);
  // The index is reached only when E is longer than P, since E begins with P and their sizes
  // differ. For P = C:\A and E = C:\A2\bin it finds "2", so E is not below P.
  return (!p.empty() && p.back() == sep) || e.size() == p.size() || e[p.size()] == sep;
}

std::string prune_value(std::string_view value, std::string_view sep,
                        const std::function<bool(std::string_view)>& keep) {
  std::vector<std::string> kept;
  for (auto& entry : base::split(value, sep))
    if (!entry.empty() && keep(entry)) kept.push_back(std::move(entry));
  // Kept entries are joined with their original text, not their read form. When none is kept the
  // result is empty, which prune_envvar turns into removing the variable.
  return base::join(kept, sep);
}

std::string prepended_value(std::string_view sep, std::string_view entry,
                            const std::optional<std::string>& current) {
  // An empty value counts as none, because joining to it would leave a trailing separator and so
  // an empty entry.
  if (!current || current->empty()) return std::string(entry);
  return fmt::format("{}{}{}", entry, sep, *current);
}

std::vector<Prefix_entry> prefix_entries(std::string_view p, std::string_view probed_sep,
                                         base::PathStyle style) {
  std::vector<Prefix_entry> out;
  for (const auto& row : prefix_rows()) {
    std::string entry(p);
    for (auto segment : row.segments) entry = base::path::join(entry, segment, style);
    out.push_back({std::string(row.variable), sep_text(row.sep, probed_sep), std::move(entry)});
  }
  return out;
}

base::Result<std::string> Path_vars::probe_os_path_sep() {
  // Keeping the first answer matters because prepending can change what a probe would find. In the
  // Windows style /usr/bin:/bin gives ":", but once C:\A\bin is in front the drive letter would
  // turn the answer into ";".
  return sep_.get([&]() -> base::Result<std::string> {
    return probe_sep_of(VELQ_TRY(get_required(env_, "PATH")), env_.style());
  });
}

base::Result<void> Path_vars::prune_envvar(const std::function<bool(std::string_view)>& keep,
                                           std::string_view sep, std::string_view name) {
  std::string value = env_.get(name).value_or("");
  // Returns early so that a variable already set to "" stays set; set_or_remove would unset it.
  if (value.empty()) return {};
  return set_or_remove(env_, name, prune_value(value, sep, keep));
}

base::Result<void> Path_vars::prune_entries(const std::function<bool(std::string_view)>& keep) {
  auto probed = VELQ_TRY(probe_os_path_sep());
  for (const auto& row : prefix_rows())
    VELQ_CHECK(prune_envvar(keep, sep_text(row.sep, probed), row.variable));
  return {};
}

base::Result<void> Path_vars::prepend_envvar(std::string_view sep, std::string_view name,
                                             std::string_view entry,
                                             const std::optional<std::string>& current) {
  return env_.set(name, prepended_value(sep, entry, current));
}

base::Result<void> Path_vars::prepend_entries(std::string_view p) {
  auto probed = VELQ_TRY(probe_os_path_sep());
  for (const auto& e : prefix_entries(p, probed, env_.style()))
    VELQ_CHECK(prepend_envvar(e.sep, e.variable, e.entry, env_.get(e.variable)));
  return {};
}

base::Result<void> Path_vars::set_3p_prefix_entries() {
  const auto style = env_.style();
  auto dirs = listed_dirs(env_, "VELQ_3P_PREFIX_PATH");
  logs::debug("VELQ_3P_PREFIX_PATH = {}", dirs);
  // Last to first, so that the first listed prefix ends up in front.
  for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) {
    auto p = read_path(*it, style);
    if (!p || *it == null_device) continue;
    // Pruning must come before prepending, or it would remove the new entries too, as they lie
    // below the prefix. Entries that cannot be read as paths are dropped as well.
    VELQ_CHECK(prune_entries([&](std::string_view entry) {
      auto e = read_path(entry, style);
      return e && !is_path_prefix(*p, *e, style);
    }));
    logs::debug("third-party prefix directory = {}", *p);
    VELQ_CHECK(prepend_entries(*p));
  }
  return {};
}

base::Result<void> Path_vars::set_3p_program_entries() {
  const auto style = env_.style();
  // Probed before the list is looked at, so an unset PATH is an error even with nothing listed.
  // The prefix step probes only when it has a directory to handle.
  auto sep = VELQ_TRY(probe_os_path_sep());
  auto dirs = listed_dirs(env_, "VELQ_3P_PROGRAM_PATH");
  logs::debug("VELQ_3P_PROGRAM_PATH = {}", dirs);
  for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) {
    auto d = read_path(*it, style);
    if (!d || *it == null_device) continue;
    VELQ_CHECK(prune_envvar(
        [&](std::string_view entry) {
          auto e = read_path(entry, style);
          // Compares for equality, not as a prefix: with C:\P listed, an entry C:\P is replaced
          // but C:\P\sub stays.
          return e && *e != *d;
        },
        sep, "PATH"));
    logs::debug("third-party program directory = {}", *d);
    VELQ_CHECK(prepend_envvar(sep, "PATH", *d, env_.get("PATH")));
  }
  return {};
}

// One shared object, so that both steps over the process environment use the same probed
// separator.
Path_vars& process_path_vars() {
  static Path_vars vars(process_env());
  return vars;
}

base::Result<void> set_3p_prefix_entries() { return process_path_vars().set_3p_prefix_entries(); }
base::Result<void> set_3p_program_entries() { return process_path_vars().set_3p_program_entries(); }

}  // namespace with_velq
