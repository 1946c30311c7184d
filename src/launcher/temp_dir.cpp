/*
 * Makes a temporary directory on request and removes it, contents included, when its owner is
 * destroyed.
 */
#include "launcher/temp_dir.hpp"

#include "log/log.hpp"
#include "platform/cleanup.hpp"
#include "platform/files.hpp"
#include "platform/temp.hpp"

namespace with_velq {

Owned_temp_dir::~Owned_temp_dir() {
  // Still empty when make() was never called or did not succeed.
  if (!dir_) return;
  if (auto removed = platform::files::remove_tree(*dir_); !removed)
    logs::warn("Deleting the temporary directory {} failed: {}", *dir_, removed.error().message);
  else
    platform::cleanup::forget(*dir_);
}

base::Result<std::string> Owned_temp_dir::make() {
  dir_ = VELQ_TRY(platform::temp::make_dir(pattern_));
  return *dir_;
}

}  // namespace with_velq
