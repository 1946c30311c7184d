// POSIX paths have no short form: an existing path is its own short path.
#include "common/platform/short_path.hpp"

#include "common/platform/files.hpp"

namespace platform {

base::Result<std::string> short_path(std::string_view path) {
  bool found = VELQ_TRY(files::exists(path));
  if (!found) return base::failf("{}: No such file or directory", path);
  return std::string(path);
}

}  // namespace platform
