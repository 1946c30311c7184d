// The file functions that are the same on every host.
#include "common/platform/files.hpp"

#include <limits>

namespace platform::files {

base::Result<std::string> read(std::string_view path) {
  return detail::read_up_to(path, std::numeric_limits<std::size_t>::max() - 1);
}

base::Result<std::optional<std::string>> read_at_most(std::string_view path,
                                                      std::size_t max_bytes) {
  auto content = VELQ_TRY(detail::read_up_to(path, max_bytes));
  if (content.size() > max_bytes) return std::nullopt;
  return std::optional<std::string>(std::move(content));
}

}  // namespace platform::files
