/*
 * Stamps an existing file with the current time through one utimensat call on the checked path.
 */
#include "common/platform/file_times.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "common/base/path.hpp"

namespace platform::file_times {

base::Result<void> set_to_now(std::string_view path) {
  const std::string p = VELQ_TRY(base::path::of_string(path));
  // Null instead of times means now for both; flag 0 follows a symbolic link.
  if (::utimensat(AT_FDCWD, p.c_str(), nullptr, 0) != 0)
    return base::failf("cannot set the times of {}: {}", path, std::strerror(errno));
  return {};
}

}  // namespace platform::file_times
