// Text to path conversion and the directory layout of installation files
// under an opam switch or an explicit directory.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "common/base/path.hpp"

namespace velq_install_runner::os_utils {

// The text as a path. Windows style: every "/" becomes "\" and runs of
// separators collapse to one (the leading "\\" of a UNC name stays). Text
// that is no path (empty, a NUL byte, an incomplete UNC name) throws
// std::runtime_error with "<text as %S>: invalid path".
std::string string_to_norm_fpath(std::string_view text, base::PathStyle style = base::host_style);
std::string normalize_path(std::string_view text, base::PathStyle style = base::host_style);

// Selects the directory prefix under a switch: "velq-package-" or
// "velq-component-".
enum class install_files_owner { Package_files, Component_files };
// Selects the last directory under a switch: "staging-files" or
// "static-files".
enum class install_files_kind { Staging_files, Static_files };

struct Switch_prefix {
  std::string path;
};
struct Explicit_dir {
  std::string path;
};
using install_files_source = std::variant<Switch_prefix, Explicit_dir>;

// D/name for an explicit directory D; P/share/<owner prefix><name>/<kind>
// for a switch prefix P.
std::string absdir_install_files(install_files_owner owner, std::string_view name,
                                 install_files_kind kind, const install_files_source& source,
                                 base::PathStyle style = base::host_style);

}  // namespace velq_install_runner::os_utils
