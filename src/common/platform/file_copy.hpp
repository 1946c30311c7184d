// Copying one file in chunks, without ever leaving a half-written target.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/base/result.hpp"

namespace platform::file_copy {

// Copies `src` to `dst` through a new file beside `dst` (a name of at most
// 14 characters, "cpy-XXXXXX.tmp"), reading and writing `buffer_size` bytes
// at a time, then renames it over `dst`: an existing `dst` keeps its content
// until the copy is complete. `mode` is the new file's permission, minus the
// umask (ignored on Windows). No temporary file is left, also on failure.
base::Result<void> copy_streamed(std::string_view src, std::string_view dst, unsigned mode,
                                 std::size_t buffer_size);

}  // namespace platform::file_copy
