// The temporary names and their retries, the same on every host.
#include "common/platform/temp.hpp"

#include <fmt/format.h>

#include "common/base/path.hpp"
#include "common/platform/cleanup.hpp"

namespace platform::temp {
namespace {

// A name collision is rare; after this many the directory is likely
// unusable for another reason.
constexpr int max_attempts = 100;

// A pattern names one entry of the directory: no separator of the host (on
// Windows no drive either), no NUL byte.
base::Result<void> check_pattern(std::string_view pattern) {
  // The lengths are given because the first character is NUL: without them each view would be
  // empty and refuse nothing.
  const std::string_view refused = base::host_style == base::PathStyle::windows
                                       ? std::string_view("\0/\\:", 4)
                                       : std::string_view("\0/", 2);
  if (pattern.empty() || pattern.find_first_of(refused) != std::string_view::npos)
    return base::failf("invalid temporary name pattern {:?}", pattern);
  return {};
}

// Both checks come before anything is created, so a bad pattern or directory leaves nothing
// behind. The path is registered for removal only after `make` has created it; an entry that was
// already there is never registered.
base::Result<std::string> make_in(std::string_view pattern, std::optional<std::string_view> dir,
                                  std::string_view what, const detail::Make& make,
                                  bool remove_at_exit) {
  VELQ_CHECK(check_pattern(pattern));
  const std::string in = dir ? std::string(*dir) : default_dir();
  VELQ_CHECK(detail::check_dir(in));
  auto path = VELQ_TRY(detail::make_fresh(in, pattern, what, make));
  if (remove_at_exit) cleanup::remove_at_exit(path);
  return path;
}

}  // namespace

std::string fill_pattern(std::string_view pattern) {
  const auto at = pattern.find("%s");
  if (at == std::string_view::npos) return std::string(pattern);
  static constexpr char digits[] = "0123456789abcdef";
  std::string out(pattern.substr(0, at));
  // Each byte gives two digits, the high half first, so 0x0a becomes "0a" and three bytes make six
  // digits. The unsigned type keeps both indexes within 0 to 15.
  for (unsigned char b : detail::random_bytes()) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0xf]);
  }
  out += pattern.substr(at + 2);
  return out;
}

base::Result<std::string> make_dir(std::string_view pattern, std::optional<std::string_view> dir,
                                   bool remove_at_exit) {
  return make_in(pattern, dir, "directory", detail::make_private_dir, remove_at_exit);
}

base::Result<std::string> make_file(std::string_view pattern, std::optional<std::string_view> dir,
                                    bool remove_at_exit) {
  return make_in(pattern, dir, "file", detail::make_private_file, remove_at_exit);
}

namespace detail {

base::Result<std::string> make_fresh(std::string_view dir, std::string_view pattern,
                                     std::string_view what, const Make& make) {
  // Without "%s" every attempt would produce the same path, so a taken name is final.
  const bool fixed_name = pattern.find("%s") == std::string_view::npos;
  std::string path;
  std::optional<Refusal> refused;
  for (int attempt = 0; attempt < max_attempts; ++attempt) {
    path = base::path::join(dir, fill_pattern(pattern));
    refused = make(path);
    if (!refused) return path;
    // Only a taken name is worth another try. A missing directory, for example, would refuse each
    // new name in the same way.
    if (!refused->name_taken || fixed_name) break;
  }
  // `path` and `refused` still hold the last attempt here; the loop runs at least once and returns
  // on success, so `refused` is set.
  return base::failf("cannot create temporary {} {}: {}", what, path, refused->reason);
}

}  // namespace detail

}  // namespace platform::temp
