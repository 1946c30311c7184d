// The Microsoft compiler environment: detected once per distinct situation
// by the shell library's autodetect_compiler, kept in a cache entry named by
// the SHA-256 of the situation, and applied to the launcher's environment.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/base/env_map.hpp"
#include "common/base/path.hpp"
#include "common/base/result.hpp"
#include "launcher/env_access.hpp"

namespace with_velq {

// A list of (NAME VALUE) pairs, in order; a name may occur more than once.
using Pair_list = std::vector<std::pair<std::string, std::string>>;

// The pseudo-variable whose directories go in front of PATH.
inline constexpr std::string_view path_compiler = "PATH_COMPILER";

// PATH_COMPILER, then the Visual Studio names, then the CMake names.
std::vector<std::string_view> retained_names();
// For each retained name in that order, the first detected pair of exactly
// that name; names without a pair are left out.
Pair_list retain(const Pair_list& detected);

// The SHA-256 of the strings concatenated, lower-case hexadecimal.
std::string cache_key(const std::vector<std::string>& cache_keys);
// <switch prefix>/.velq/compiler-cache
std::string cache_dir(std::string_view switch_prefix, base::PathStyle style = base::host_style);
// <cache dir>/<key>.sexp
std::string cache_entry_path(std::string_view switch_prefix, std::string_view key,
                             base::PathStyle style = base::host_style);

// The text as one word of a POSIX shell, in single quotes.
std::string shell_quote(std::string_view text);
// The shell library, two line feeds, then the call that writes the
// detection output to `sexp_path` (no final line feed).
std::string detection_script(std::string_view crossplatfuncs, std::string_view sexp_path);

// A cache entry's text: the pair list in the human form, and a line feed.
std::string print_pair_list(const Pair_list& pairs);
// Exactly one S-expression that is a list of two-atom lists; an error names
// `file` and what is wrong.
base::Result<Pair_list> read_pair_list(std::string_view text, std::string_view file);

// The largest cache entry read. The launcher writes 32 names at most, whose
// values a system keeps far shorter than this even once escaped; a larger
// file is damaged or not the launcher's, and reading it whole would take
// as much memory.
inline constexpr std::size_t max_cache_entry_bytes = 32u << 20;
// The entry file's pair list; an error names the file.
base::Result<Pair_list> read_cache_entry(std::string_view file,
                                         std::size_t max_bytes = max_cache_entry_bytes);

// What applying a pair list does to the environment, in order: a value sets
// the variable, none removes it. PATH_COMPILER puts its value in front of
// `earlier_path`, the PATH the launcher had before the Visual Studio entries
// were removed.
using Env_change = base::EnvChange;
std::vector<Env_change> do_set_changes(const Pair_list& pairs, std::string_view earlier_path,
                                       base::PathStyle style = base::host_style);
base::Result<void> do_set(Env& env, const Pair_list& pairs, std::string_view earlier_path);

// Removes the inherited Visual Studio set-up, then, when an MSYS2 directory
// is known, applies the cached compiler environment for the situation or
// detects it and caches it. `rest` is the cache-key list of the temporary
// directory step.
base::Result<void> set_msvc_entries(const std::vector<std::string>& rest,
                                    std::string_view crossplatfuncs);

}  // namespace with_velq
