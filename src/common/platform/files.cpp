// The file functions that are the same on every host: reading through the
// host's reader, and the climb of make_dirs.
#include "common/platform/files.hpp"

#include <limits>

#include "common/base/path.hpp"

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

base::Result<bool> make_dirs(std::string_view path, unsigned mode) {
  const std::string dir = VELQ_TRY(detail::dir_form(path));
  switch (VELQ_TRY(detail::what_is_at(dir, path))) {
    case detail::Found::directory:
      return false;
    case detail::Found::other:
      return base::failf("cannot make directory {}: a file of that name exists", path);
    case detail::Found::nothing:
      break;
  }
  if (!base::path::is_root(dir)) {
    const std::string up = base::path::rem_empty_seg(base::path::parent(dir));
    if (up != dir && up != "." && up != "..") VELQ_CHECK(make_dirs(up, mode));
  }
  return detail::make_one_dir(dir, mode, path);
}

}  // namespace platform::files
