/*
 * Copies a file by pumping chunks from the source into a newly created temporary file, which is
 * renamed over the target once everything is written and closed. The first failure is kept in one
 * result that later steps check, so a failed copy skips the rename and removes the temporary file.
 */
#include "common/platform/file_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/base/path.hpp"
#include "common/platform/temp.hpp"

namespace platform::file_copy {
namespace {

std::unexpected<base::Error> sys_error(std::string_view what, std::string_view path, int err) {
  return base::failf("{} {}: {}", what, path, std::strerror(err));
}

// write may take less than asked: if 1000 of 4096 bytes go out, the next round starts 1000 further
// on with 3096 left.
base::Result<void> write_all(int fd, const char* data, std::size_t size, std::string_view path) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return sys_error("cannot write", path, errno);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

base::Result<void> pump(int in, int out, std::string_view src, std::string_view tmp,
                        std::size_t buffer_size) {
  // At least one byte, because a read of size 0 returns 0, which would pass for the end of the
  // file and give an empty copy.
  std::vector<char> buffer(buffer_size == 0 ? 1 : buffer_size);
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return sys_error("cannot read", src, errno);
    }
    if (n == 0) return {};
    VELQ_CHECK(write_all(out, buffer.data(), static_cast<std::size_t>(n), tmp));
  }
}

}  // namespace

base::Result<void> copy_streamed(std::string_view src, std::string_view dst, unsigned mode,
                                 std::size_t buffer_size) {
  const std::string from = VELQ_TRY(base::path::of_string(src));
  const std::string to = VELQ_TRY(base::path::of_string(dst));
  if (base::path::basename(to).empty()) return base::failf("cannot write {}: not a file path", dst);
  const std::string dir = base::path::parent(to);

  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return sys_error("cannot read", src, errno);
  std::string tmp;
  int out = -1;
  for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
    tmp = dir + temp::fill_pattern("cpy-%s.tmp");
    // O_EXCL refuses a name that is already taken, so no other file is overwritten; only that
    // failure is worth another name.
    out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (out < 0 && errno != EEXIST) break;
  }
  if (out < 0) {
    // Saved first, as close may change errno.
    const int err = errno;
    ::close(in);
    return sys_error("cannot create temporary file", tmp, err);
  }
  base::Result<void> copied = pump(in, out, src, tmp, buffer_size);
  ::close(in);
  // close can report a write error that was held back, so it counts as a failed copy, unless an
  // earlier error is already recorded.
  if (::close(out) != 0 && copied) copied = sys_error("cannot write", tmp, errno);
  if (copied && ::rename(tmp.c_str(), to.c_str()) != 0)
    copied = base::failf("cannot rename {} to {}: {}", tmp, dst, std::strerror(errno));
  if (!copied) ::unlink(tmp.c_str());
  return copied;
}

}  // namespace platform::file_copy
