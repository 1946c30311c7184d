// Temporary files and directories named from a pattern whose "%s" is
// replaced by six random lower-case hexadecimal digits, created exclusively.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/base/result.hpp"

namespace platform::temp {

// Windows: TEMP as it was when the program started, else the current
// directory. POSIX: TMPDIR as it was when the program started, else "/tmp".
std::string default_dir();

// The six random hexadecimal digits in place of the first "%s".
std::string fill_pattern(std::string_view pattern);

// Creates a new directory (mode 0700) in `dir` (default_dir() when absent);
// retries a few names on a collision. Registered for removal at exit when
// `remove_at_exit` is true.
base::Result<std::string> make_dir(std::string_view pattern,
                                   std::optional<std::string_view> dir = {},
                                   bool remove_at_exit = true);
// Creates a new empty file (mode 0600) the same way.
base::Result<std::string> make_file(std::string_view pattern,
                                    std::optional<std::string_view> dir = {},
                                    bool remove_at_exit = true);

namespace detail {

// Why one attempt at a fresh name made nothing.
struct Refusal {
  bool name_taken;     // the name exists: another one may do
  std::string reason;  // the system's text
};
using Make = std::function<std::optional<Refusal>(const std::string& path)>;

// Tries names from `pattern` (fill_pattern) in `dir` until `make` makes one
// (returns nullopt): 100 names at the most, one for a pattern without "%s",
// and no more after a refusal for another reason than a taken name. The
// error names the last path tried and why it was refused.
base::Result<std::string> make_fresh(std::string_view dir, std::string_view pattern,
                                     std::string_view what, const Make& make);

// Each host's: three random bytes (unlikely to repeat, not a secret); a
// directory (mode 0700) or an empty file (mode 0600) made exclusively; the
// check that `dir` is a path the system takes as given.
std::array<unsigned char, 3> random_bytes();
std::optional<Refusal> make_private_dir(const std::string& path);
std::optional<Refusal> make_private_file(const std::string& path);
base::Result<void> check_dir(std::string_view dir);

}  // namespace detail

}  // namespace platform::temp
