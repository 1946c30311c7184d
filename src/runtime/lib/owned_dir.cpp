/*
 * Deletes the owned directory tree on destruction and, only once that has succeeded, drops the
 * path's registration for removal at exit.
 */
#include "runtime/lib/owned_dir.hpp"

#include "common/log/log.hpp"
#include "common/platform/cleanup.hpp"
#include "common/platform/files.hpp"

namespace velq_runtimelib {

Owned_dir::~Owned_dir() {
  if (!path_) return;
  if (auto removed = platform::files::remove_tree(*path_); !removed)
    logs::warn("Deleting the temporary directory {} failed: {}", *path_, removed.error().message);
  else
    platform::cleanup::forget(*path_);
}

}  // namespace velq_runtimelib
