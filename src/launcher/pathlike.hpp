// Path-like variables and the extra prefix and program directories that a
// user lists in VELQ_3P_PREFIX_PATH and VELQ_3P_PROGRAM_PATH, put in front of
// the compiler and program search paths.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/path.hpp"
#include "common/base/result.hpp"
#include "launcher/env_access.hpp"
#include "runtime/lib/lazy_value.hpp"

namespace with_velq {

// ";" when the PATH value holds one, else ":" when it holds one, else ";".
// In the Windows style a ":" list never holds drive paths: every absolute
// Windows path holds a ":", so a PATH of one drive path (C:\x) is a
// ";"-list of one entry, not the two entries "C" and "\x".
std::string probe_sep_of(std::string_view path_value, base::PathStyle style = base::host_style);

// The form in which listed directories and entries are compared: none for a
// text that is not a path (empty, or holding a NUL byte); on Windows '/'
// read as '\'; repeated separators after the first character reduced to
// one.
std::optional<std::string> read_path(std::string_view text,
                                     base::PathStyle style = base::host_style);

// Whether P is a prefix of E on a segment boundary, comparing their read
// forms exactly: E begins with P, and P ends with a separator, or E is P, or
// E continues with a separator.
bool is_path_prefix(std::string_view p, std::string_view e,
                    base::PathStyle style = base::host_style);

// Splits at `sep` dropping empty pieces, keeps the entries that pass, joins.
std::string prune_value(std::string_view value, std::string_view sep,
                        const std::function<bool(std::string_view)>& keep);
// The entry alone when there is no current value, else entry, sep, current.
std::string prepended_value(std::string_view sep, std::string_view entry,
                            const std::optional<std::string>& current);

// The variables a prefix P contributes to, with their separator and entry.
struct Prefix_entry {
  std::string variable;
  std::string sep;
  std::string entry;
};
std::vector<Prefix_entry> prefix_entries(std::string_view p, std::string_view probed_sep,
                                         base::PathStyle style = base::host_style);

// The operations over one environment, with the separator probed from PATH
// once, on first use, and kept (error included) for the rest of the run.
class Path_vars {
 public:
  explicit Path_vars(Env& env) : env_(env) {}

  base::Result<std::string> probe_os_path_sep();
  base::Result<void> prune_envvar(const std::function<bool(std::string_view)>& keep,
                                  std::string_view sep, std::string_view name);
  base::Result<void> prune_entries(const std::function<bool(std::string_view)>& keep);
  base::Result<void> prepend_envvar(std::string_view sep, std::string_view name,
                                    std::string_view entry,
                                    const std::optional<std::string>& current);
  base::Result<void> prepend_entries(std::string_view p);
  base::Result<void> set_3p_prefix_entries();
  base::Result<void> set_3p_program_entries();

 private:
  Env& env_;
  velq_context::Lazy_value<std::string> sep_;
};

// Over the process environment.
Path_vars& process_path_vars();
base::Result<void> set_3p_prefix_entries();
base::Result<void> set_3p_program_entries();

}  // namespace with_velq
