/*
 * Splits, joins and rewrites paths as plain text, without asking the file system. Most operations
 * first pass their input through completed(), then separate the volume from the rest with parts()
 * and work on the rest alone, so a drive or UNC prefix is not cut up as if it were segments.
 * of_string() is the checking entry; the other functions also accept text that has not been
 * through it, which is why they complete bare volumes themselves.
 */
#include "common/base/path.hpp"

#include <algorithm>

#include "common/base/ocaml_escape.hpp"
#include "common/base/strings.hpp"

namespace base::path {

namespace {

constexpr auto npos = std::string_view::npos;

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Length of the UNC volume that begins `p` ("\\server\share", "\\?\C:",
// "\\?\UNC\server\share", "\\?\server\share", "\\.\device"); 0 when `p` does
// not begin with two separators, npos when it does but names no complete
// volume.
std::size_t unc_volume_size(std::string_view p) {
  // Past the end counts as no separator, so the lambdas below can probe an index without checking
  // it first.
  auto sep_at = [&](std::size_t i) { return i < p.size() && is_sep(p[i], PathStyle::windows); };
  if (!sep_at(0) || !sep_at(1)) return 0;
  // The end of the non-empty segment that starts at `from`, or npos.
  auto segment_end = [&](std::size_t from) {
    // npos passes through these lambdas unchanged, so a missing part anywhere in a chain makes the
    // whole result npos.
    if (from == npos || from >= p.size()) return npos;
    std::size_t end = from;
    while (end < p.size() && !sep_at(end)) ++end;
    return end == from ? npos : end;
  };
  auto after_sep = [&](std::size_t at) { return at != npos && sep_at(at) ? at + 1 : npos; };
  // For "\\srv\sh\y", starting at 2, the server ends at 5, the share starts at 6 and the volume
  // ends at 8.
  auto server_share = [&](std::size_t from) { return segment_end(after_sep(segment_end(from))); };

  std::size_t first_end = segment_end(2);
  if (first_end == npos) return npos;
  std::string_view first = p.substr(2, first_end - 2);
  // The device name ends the volume, whatever it looks like: "\\.\Z:\x" gives "\\.\Z:".
  if (first == ".") return segment_end(after_sep(first_end));
  if (first != "?") return server_share(2);
  std::size_t second = after_sep(first_end);
  std::size_t second_end = segment_end(second);
  if (second_end == npos) return npos;
  std::string_view name = p.substr(second, second_end - second);
  // When "UNC" ends the text, second_end + 1 lies past the end and segment_end() answers npos. For
  // "\\?\UNC\srv\sh" the server starts at 8 and the result is 14.
  if (name == "UNC") return server_share(second_end + 1);
  if (name.size() == 2 && is_drive_letter(name[0]) && name[1] == ':') return second_end;
  return server_share(second);
}

bool has_drive(std::string_view p, PathStyle style) {
  return style == PathStyle::windows && p.size() >= 2 && is_drive_letter(p[0]) && p[1] == ':';
}

// The volume part of `p`: empty on POSIX.
std::size_t volume_size(std::string_view p, PathStyle style) {
  if (style != PathStyle::windows) return 0;
  if (has_drive(p, style)) return 2;
  std::size_t unc = unc_volume_size(p);
  // An incomplete UNC name counts as having no volume here. of_string() calls unc_volume_size()
  // itself, because it must tell that case from a path without a volume.
  return unc == npos ? 0 : unc;
}

bool is_unc(std::string_view p, PathStyle style) {
  return style == PathStyle::windows && volume_size(p, style) > 0 && !has_drive(p, style);
}

// A UNC volume alone stands for its root ("\\server\share\"), as of_string
// completes it. A bare drive "C:", which of_string refuses, is read as the
// current directory of that drive ("C:."), never as its root.
std::string completed(std::string_view p, PathStyle style) {
  std::string s(p);
  // The empty text has to be excluded: its volume size 0 equals its length, and it would turn into
  // a root. Completing twice changes nothing, as the result is longer than its volume.
  if (style == PathStyle::windows && !s.empty() && volume_size(s, style) == s.size()) {
    s += has_drive(s, style) ? "." : "\\";
  }
  return s;
}

struct Parts {
  std::string_view volume;
  std::string_view rest;
};

// Both views point into `p`, so callers keep the completed string in a local variable while they
// use them.
Parts parts(std::string_view p, PathStyle style) {
  std::size_t v = volume_size(p, style);
  return {p.substr(0, v), p.substr(v)};
}

bool ends_with_sep(std::string_view p, PathStyle style) {
  return !p.empty() && is_sep(p.back(), style);
}

// Empty text is not "all separators"; otherwise is_root() would accept an empty path.
bool all_seps(std::string_view p, PathStyle style) {
  return !p.empty() && std::all_of(p.begin(), p.end(), [&](char c) { return is_sep(c, style); });
}

bool is_rel_seg(std::string_view seg) { return seg == "." || seg == ".."; }

// Where the last non-empty segment of `rest` starts and ends; start == end
// when there is none.
std::pair<std::size_t, std::size_t> last_segment(std::string_view rest, PathStyle style) {
  // Trailing separators are skipped first: "a/b/" gives end 3 and start 2, the "b".
  std::size_t end = rest.size();
  while (end > 0 && is_sep(rest[end - 1], style)) --end;
  std::size_t start = end;
  while (start > 0 && !is_sep(rest[start - 1], style)) --start;
  return {start, end};
}

// `p` without its last non-empty segment, in directory form. A last
// segment "." or ".." is handed to `on_rel_seg` when one is given.
std::string strip_last_segment(std::string_view p, PathStyle style,
                               std::string (*on_rel_seg)(const std::string&, PathStyle)) {
  std::string s = completed(p, style);
  // A root gives itself, so a loop that climbs upwards has a fixed point to stop at.
  if (is_root(s, style)) return s;
  auto [volume, rest] = parts(s, style);
  auto [start, end] = last_segment(rest, style);
  // A non-root without any segment is the empty path, which is returned unchanged.
  if (start == end) return s;
  // With a handler, "a/.." becomes "a/../../"; without one, the ".." is cut off like any name and
  // leaves "a/".
  if (on_rel_seg && is_rel_seg(rest.substr(start, end - start))) return on_rel_seg(s, style);
  // The "." keeps the result relative: "C:a" gives "C:.\", whereas the volume and a separator
  // alone would be the root of the drive.
  if (start == 0) return std::string(volume) + "." + dir_sep(style);
  return std::string(volume) + std::string(rest.substr(0, start));
}

std::vector<std::string_view> cut_at_seps(std::string_view rest, PathStyle style) {
  std::vector<std::string_view> segs;
  std::size_t start = 0;
  // The extra round at i == rest.size() adds the final segment, even an empty one: "/a/" gives "",
  // "a", "" and empty text gives one empty segment.
  for (std::size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || is_sep(rest[i], style)) {
      segs.push_back(rest.substr(start, i - start));
      start = i + 1;
    }
  }
  return segs;
}

// On POSIX "//" is a root of its own, distinct from "/".
bool has_double_slash_root(std::string_view p, PathStyle style) {
  return style == PathStyle::posix && p.starts_with("//") && !p.starts_with("///");
}

}  // namespace

char dir_sep(PathStyle style) { return style == PathStyle::windows ? '\\' : '/'; }

bool is_sep(char c, PathStyle style) {
  return c == '/' || (style == PathStyle::windows && c == '\\');
}

Result<std::string> of_string(std::string_view text, PathStyle style) {
  // The message is built from `text` as given, before any separator is replaced.
  auto invalid = [&] { return failf("{}: invalid path", shortened(ocaml_dumped(text))); };
  if (text.empty() || text.find('\0') != npos) return invalid();

  std::string p(text);
  // Done before the collapsing below, which compares with one separator only.
  if (style == PathStyle::windows) std::replace(p.begin(), p.end(), '/', '\\');

  // Empty segments are dropped, except the one that makes "//" (POSIX) or a
  // UNC name (Windows).
  const char sep = dir_sep(style);
  std::string collapsed;
  // The first separator is copied ahead and the one at index `keep` is not skipped either, so two
  // leading ones survive and further ones do not: "///a" becomes "//a". With keep at 0, "a//b"
  // becomes "a/b".
  std::size_t keep = (p.size() > 1 && p[0] == sep) ? 1 : 0;
  collapsed.append(p, 0, keep);
  for (std::size_t i = keep; i < p.size(); ++i) {
    if (p[i] == sep && !collapsed.empty() && collapsed.back() == sep && i > keep) continue;
    collapsed += p[i];
  }

  if (style == PathStyle::windows) {
    // Checked after the collapsing, so "//server//share/x" is already "\\server\share\x" and
    // counts as complete.
    if (unc_volume_size(collapsed) == npos) return invalid();
    // Nothing after a drive: "C:" names no path.
    if (collapsed.size() == 2 && has_drive(collapsed, style)) return invalid();
  }
  return completed(collapsed, style);
}

std::string join(std::string_view p, std::string_view seg, PathStyle style) {
  // A drive alone is enough to replace `p`: on Windows, "a\b" joined with "C:e" is "C:e", though
  // that is not absolute.
  if (p.empty() || is_absolute(seg, style) || volume_size(seg, style) > 0) return std::string(seg);
  std::string out = completed(p, style);
  // The separator is added even before an empty `seg`, so "a" joined with "" is "a/".
  if (!ends_with_sep(out, style)) out += dir_sep(style);
  out += seg;
  return out;
}

std::string parent(std::string_view p, PathStyle style) {
  // Going up from "." or ".." means adding a "..".
  return strip_last_segment(p, style, [](const std::string& s, PathStyle st) {
    return to_dir_path(s, st) + ".." + dir_sep(st);
  });
}

std::string basename(std::string_view p, PathStyle style) {
  std::string s = completed(p, style);
  if (is_root(s, style)) return "";
  auto rest = parts(s, style).rest;
  auto [start, end] = last_segment(rest, style);
  std::string_view seg = rest.substr(start, end - start);
  // Copied into a string, since `seg` points into the local `s`.
  return is_rel_seg(seg) ? "" : std::string(seg);
}

std::string dirname_dir_form(std::string_view p, PathStyle style) {
  return strip_last_segment(p, style, nullptr);
}

std::string to_dir_path(std::string_view p, PathStyle style) {
  std::string s = completed(p, style);
  if (!ends_with_sep(s, style)) s += dir_sep(style);
  return s;
}

std::string rem_empty_seg(std::string_view p, PathStyle style) {
  std::string s = completed(p, style);
  // Takes off one separator only. The root test comes first because "/" would otherwise become
  // empty.
  if (!is_root(s, style) && ends_with_sep(s, style)) s.pop_back();
  return s;
}

// Looks only at the text after the last separator: "a/b/" leaves nothing and "a/.." leaves "..",
// both true. An empty path is true as well.
bool is_dir_path(std::string_view p, PathStyle style) {
  std::string s = completed(p, style);
  auto rest = parts(s, style).rest;
  std::size_t start = rest.size();
  while (start > 0 && !is_sep(rest[start - 1], style)) --start;
  std::string_view last = rest.substr(start);
  return last.empty() || is_rel_seg(last);
}

std::string normalize(std::string_view p, PathStyle style) {
  std::string s = completed(p, style);
  auto [volume, rest] = parts(s, style);
  std::string prefix(volume);
  // One slash of "//" moves to the prefix and the other stays to mark the path as absolute, so
  // "//a" keeps both.
  if (has_double_slash_root(rest, style)) {
    prefix += dir_sep(style);
    rest.remove_prefix(1);
  }
  const bool absolute = is_unc(s, style) || (!rest.empty() && is_sep(rest[0], style));
  // Without this the cut would begin with an empty segment, and "/" would give two.
  if (!rest.empty() && is_sep(rest[0], style)) rest.remove_prefix(1);

  std::vector<std::string_view> segs = cut_at_seps(rest, style);
  std::vector<std::string_view> kept;
  bool dir = false;
  for (std::size_t i = 0; i < segs.size(); ++i) {
    std::string_view seg = segs[i];
    // Overwritten on each round, so after the loop it tells whether the last segment asks for a
    // trailing separator: "a/." gives "a/".
    dir = seg.empty() || is_rel_seg(seg);
    // A ".." takes away the name before it. With none left, it is dropped below a root and kept in
    // a relative path: "/../.." gives "/", "./../.." gives "../../".
    if (seg == "..") {
      if (!kept.empty() && kept.back() != "..")
        kept.pop_back();
      else if (!absolute)
        kept.push_back(seg);
    } else if (!dir) {
      kept.push_back(seg);
    }
  }

  const char sep = dir_sep(style);
  std::string out = prefix;
  if (absolute) out += sep;
  if (kept.empty()) {
    // The volume stays in front: "a/.." gives "./", and "C:" gives "C:.\".
    if (!absolute) out += std::string(".") + sep;
    return out;
  }
  // A relative path whose first segment looks like a drive ("C:" after
  // "." in ".\C:\e") keeps a "." in front: without it, it would name
  // that drive.
  if (prefix.empty() && !absolute && has_drive(kept.front(), style)) out += std::string(".") + sep;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += sep;
    out += kept[i];
  }
  if (dir) out += sep;
  return out;
}

bool is_absolute(std::string_view p, PathStyle style) {
  if (is_unc(p, style)) return true;
  auto rest = parts(p, style).rest;
  return !rest.empty() && is_sep(rest[0], style);
}

// The result is a view into the caller's text and lives no longer than that text. `p` is not
// completed here.
std::string_view volume(std::string_view p, PathStyle style) { return parts(p, style).volume; }

bool is_root(std::string_view p, PathStyle style) {
  std::string s = completed(p, style);
  return all_seps(parts(s, style).rest, style);
}

bool is_prefix(std::string_view prefix, std::string_view p, PathStyle style) {
  // Both sides get the same separators, so "C:/a" is a prefix of "C:\a\b". Letter case still
  // counts.
  std::string pre = to_native_separators(completed(prefix, style), style);
  std::string full = to_native_separators(completed(p, style), style);
  if (pre.empty() || !full.starts_with(pre)) return false;
  if (pre.size() == full.size()) return true;
  // The prefix must end at a segment boundary: for "/a" and "/ab" the next character is "b", so
  // the answer is false.
  return ends_with_sep(pre, style) || is_sep(full[pre.size()], style);
}

std::vector<std::string> segments(std::string_view p, PathStyle style) {
  std::string s = completed(p, style);
  auto rest = parts(s, style).rest;
  // Drops one slash of the double root, so "//a" gives "", "a" just as "/a" does.
  if (has_double_slash_root(rest, style)) rest.remove_prefix(1);
  std::vector<std::string> segs;
  for (std::string_view seg : cut_at_seps(rest, style)) segs.emplace_back(seg);
  return segs;
}

std::string to_native_separators(std::string_view p, PathStyle style) {
  std::string s(p);
  if (style == PathStyle::windows) std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

}  // namespace base::path
