// PATH-like lists: ';' separated on Windows, ':' on POSIX.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/base/path.hpp"

namespace base {

char path_list_sep(PathStyle style = host_style);

// Every entry in order, empty entries kept ("" gives {}).
std::vector<std::string> split_path_list(std::string_view value, PathStyle style = host_style);
std::string join_path_list(const std::vector<std::string>& entries, PathStyle style = host_style);

}  // namespace base
