#include "common/platform/temp.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "common/base/path.hpp"
#include "common/platform/cleanup.hpp"
#include "common/platform/env.hpp"

namespace platform::temp {
namespace {

// A name collision is rare; after this many the directory is likely
// unusable for another reason.
constexpr int max_attempts = 100;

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

unsigned random_24_bits() {
  unsigned char bytes[3];
  if (getrandom(bytes, sizeof bytes, 0) == static_cast<ssize_t>(sizeof bytes))
    return (unsigned{bytes[0]} << 16) | (unsigned{bytes[1]} << 8) | bytes[2];
  static std::mt19937 fallback{std::random_device{}() ^ static_cast<unsigned>(getpid())};
  return fallback() & 0xffffffu;
}

base::Result<std::string> checked_pattern(std::string_view pattern) {
  if (pattern.empty() || pattern.find('\0') != std::string_view::npos ||
      pattern.find('/') != std::string_view::npos)
    return base::failf("invalid temporary name pattern {:?}", pattern);
  return std::string(pattern);
}

// Tries fresh names until `create` does not report EEXIST.
template <class Create>
base::Result<std::string> create_unique(std::string_view pattern,
                                        std::optional<std::string_view> dir, std::string_view what,
                                        Create create) {
  auto pat = VELQ_TRY(checked_pattern(pattern));
  std::string in = dir ? std::string(*dir) : default_dir();
  VELQ_TRY(base::path::of_string(in));
  bool fixed_name = pat.find("%s") == std::string::npos;
  std::string path;
  for (int attempt = 0; attempt < max_attempts; ++attempt) {
    path = base::path::join(in, fill_pattern(pat));
    if (create(path)) return path;
    if (errno != EEXIST || fixed_name) break;
  }
  return base::failf("cannot create temporary {} {}: {}", what, path, std::strerror(errno));
}

}  // namespace

std::string default_dir() { return startup_dir(); }

std::string fill_pattern(std::string_view pattern) {
  auto at = pattern.find("%s");
  if (at == std::string_view::npos) return std::string(pattern);
  static constexpr char digits[] = "0123456789abcdef";
  unsigned bits = random_24_bits();
  std::string hex(6, '0');
  for (int i = 5; i >= 0; --i, bits >>= 4) hex[static_cast<std::size_t>(i)] = digits[bits & 0xf];
  std::string out(pattern.substr(0, at));
  out += hex;
  out += pattern.substr(at + 2);
  return out;
}

base::Result<std::string> make_dir(std::string_view pattern, std::optional<std::string_view> dir,
                                   bool remove_at_exit) {
  auto path = VELQ_TRY(create_unique(pattern, dir, "directory", [](const std::string& p) {
    if (::mkdir(p.c_str(), 0700) != 0) return false;
    // The umask only takes bits away; an unusual one could leave the owner
    // without access, so the mode is set exactly.
    if (::chmod(p.c_str(), 0700) != 0) {
      int err = errno;
      ::rmdir(p.c_str());
      errno = err;
      return false;
    }
    return true;
  }));
  if (remove_at_exit) cleanup::remove_at_exit(path);
  return path;
}

base::Result<std::string> make_file(std::string_view pattern, std::optional<std::string_view> dir,
                                    bool remove_at_exit) {
  auto path = VELQ_TRY(create_unique(pattern, dir, "file", [](const std::string& p) {
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
  }));
  if (remove_at_exit) cleanup::remove_at_exit(path);
  return path;
}

}  // namespace platform::temp
