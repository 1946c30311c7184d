/*
 * Splits and joins search-path text with the separator of the given style; entries are neither
 * quoted nor escaped.
 */
#include "common/base/path_list.hpp"

#include "common/base/strings.hpp"

namespace base {

char path_list_sep(PathStyle style) { return style == PathStyle::windows ? ';' : ':'; }

std::vector<std::string> split_path_list(std::string_view value, PathStyle style) {
  if (value.empty()) return {};
  // Terminated, so that it can be passed on as text.
  const char sep[] = {path_list_sep(style), '\0'};
  return split(value, sep);
}

std::string join_path_list(const std::vector<std::string>& entries, PathStyle style) {
  const char sep[] = {path_list_sep(style), '\0'};
  return join(entries, sep);
}

}  // namespace base
