// File-system path values as text, in a Windows or a POSIX style, so that
// Windows behaviour can be tested on any host. The semantics follow the
// OCaml fpath library: a path is a non-empty string without NUL bytes, a
// "directory path" ends with a separator (or "." / ".." as last segment).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/base/result.hpp"

namespace base {

enum class PathStyle { posix, windows };

// Set by the build for the host the program runs on.
#if defined(VELQ_HOST_WINDOWS) && VELQ_HOST_WINDOWS
inline constexpr PathStyle host_style = PathStyle::windows;
#else
inline constexpr PathStyle host_style = PathStyle::posix;
#endif

namespace path {

// '\\' on Windows, '/' on POSIX.
char dir_sep(PathStyle style = host_style);
// On Windows both '\\' and '/' separate segments.
bool is_sep(char c, PathStyle style = host_style);

// Checks that `text` is a path: not empty, no NUL byte, on Windows no bare
// drive ("C:") and no incomplete UNC name ("\\server"). As the path library
// does, it drops empty segments after the first ("a//b" is "a/b", "//a"
// stays), on Windows turns every '/' into '\' and completes a bare UNC volume
// to its root. The error is the path library's: the text in double quotes
// with OCaml escapes (\xHH for bytes without a letter escape, so a NUL byte
// is \x00), then ": invalid path".
Result<std::string> of_string(std::string_view text, PathStyle style = host_style);

// Appends `seg` to `p` with one separator; when `seg` is absolute (or on
// Windows has a volume), the result is `seg`.
std::string join(std::string_view p, std::string_view seg, PathStyle style = host_style);

// The parent directory in directory form: "a/b/c" and "a/b/c/" give "a/b/",
// "a" gives "./", a root gives itself.
std::string parent(std::string_view p, PathStyle style = host_style);

// The last non-empty segment; "" for a root, "." or "..".
std::string basename(std::string_view p, PathStyle style = host_style);

// The path without its last non-empty segment, in directory form ("./" when
// there is no directory part; a root stays itself): the directory a program
// was invoked from.
std::string dirname_dir_form(std::string_view p, PathStyle style = host_style);

// Adds a trailing separator unless already in directory form.
std::string to_dir_path(std::string_view p, PathStyle style = host_style);
// Removes a trailing separator except from a root.
std::string rem_empty_seg(std::string_view p, PathStyle style = host_style);
bool is_dir_path(std::string_view p, PathStyle style = host_style);

// Removes "." segments and resolves ".." where a segment precedes it; a
// relative path that normalises to nothing is "./".
std::string normalize(std::string_view p, PathStyle style = host_style);

bool is_absolute(std::string_view p, PathStyle style = host_style);
// The volume that begins `p` on Windows: a drive ("C:"), a UNC volume
// ("\\server\share", "\\?\C:", "\\?\UNC\server\share") or a device
// ("\\.\C:"); empty when there is none, and always on POSIX. "C:tools"
// has a volume yet is not absolute: it is relative to the current
// directory of drive C.
std::string_view volume(std::string_view p, PathStyle style = host_style);
// "/", "//", "C:\", "\\server\share\" (also written without its last
// separator) are roots; "C:" (the current directory of drive C) is not.
bool is_root(std::string_view p, PathStyle style = host_style);

// True when `prefix` is a prefix of `p` on segment boundaries ("a/b" is a
// prefix of "a/b/c" but not of "a/bc").
bool is_prefix(std::string_view prefix, std::string_view p, PathStyle style = host_style);

// The segments between separators, as fpath gives them: without the
// volume, with an empty first segment for an absolute path and an empty last
// one for a directory path ("C:\a\" gives {"", "a", ""}).
std::vector<std::string> segments(std::string_view p, PathStyle style = host_style);

// Replaces every '/' by the style's separator (Windows only; POSIX unchanged).
std::string to_native_separators(std::string_view p, PathStyle style = host_style);

}  // namespace path
}  // namespace base
