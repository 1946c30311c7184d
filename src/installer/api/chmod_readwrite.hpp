// Making files and directory trees readable and writable by their owner
// before they are removed.
#pragma once

#include <string_view>

#include "common/base/result.hpp"

namespace velq_install_api {

// Adds the owner's read and write bits (0o600) when either is missing. When
// the bits cannot be read, reports under `id` and ends the process with 20;
// a failure to change them is returned. A path that nothing stands at any
// more (another removal took it) needs no change.
base::Result<void> chmod_plus_readwrite_path(std::string_view id, std::string_view path);

// chmod_plus_readwrite_path on the directory and everything below it, in a
// sorted pre-order walk. Names beginning with "." are skipped with
// everything below them, and symbolic links are neither changed nor
// followed, so the walk never leaves the tree. After the first failed change
// the walk goes on without changing anything; that failure is returned. A
// directory that cannot be read is reported under `id` and ends the process
// with 20. Entries that vanish while the walk runs are passed over.
base::Result<void> chmod_plus_readwrite_dir(std::string_view id, std::string_view dir);

}  // namespace velq_install_api
