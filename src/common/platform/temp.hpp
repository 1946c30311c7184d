// Temporary files and directories named from a pattern whose "%s" is
// replaced by six random lower-case hexadecimal digits, created exclusively.
#pragma once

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

}  // namespace platform::temp
