#include "common/platform/temp.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "common/base/path.hpp"
#include "common/platform/env.hpp"

namespace platform::temp {
namespace {

std::string read_default_dir() {
  auto tmpdir = env::get("TMPDIR");
  if (tmpdir && !tmpdir->empty()) return *tmpdir;
  return "/tmp";
}

// TMPDIR is read once, while the program starts, so that a later change of
// the environment (for a child) does not move the program's own files.
const std::string& startup_dir() {
  static const std::string dir = read_default_dir();
  return dir;
}
[[maybe_unused]] const bool read_at_startup = (startup_dir(), true);

}  // namespace

std::string default_dir() { return startup_dir(); }

namespace detail {

std::array<unsigned char, 3> random_bytes() {
  std::array<unsigned char, 3> bytes{};
  if (getrandom(bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size())) return bytes;
  static std::mt19937 fallback{std::random_device{}() ^ static_cast<unsigned>(getpid())};
  const unsigned bits = fallback();
  for (unsigned i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<unsigned char>(bits >> (8 * i));
  return bytes;
}

std::optional<Refusal> make_private_dir(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0) return Refusal{errno == EEXIST, std::strerror(errno)};
  // The umask only takes bits away; an unusual one could leave the owner
  // without access, so the mode is set exactly.
  if (::chmod(path.c_str(), 0700) != 0) {
    const int err = errno;
    ::rmdir(path.c_str());
    return Refusal{false, std::strerror(err)};
  }
  return std::nullopt;
}

std::optional<Refusal> make_private_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return Refusal{errno == EEXIST, std::strerror(errno)};
  ::close(fd);
  return std::nullopt;
}

base::Result<void> check_dir(std::string_view dir) {
  VELQ_CHECK(base::path::of_string(dir));
  return {};
}

}  // namespace detail

}  // namespace platform::temp
