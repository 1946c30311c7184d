// The at-exit removal list. Windows refuses to remove a directory that is
// the current directory of this process, so the process first steps out of
// any directory it is about to remove.
#include "common/platform/cleanup.hpp"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "common/base/path.hpp"
#include "common/base/strings.hpp"
#include "common/platform/files.hpp"
#include "common/platform/win32_text.hpp"

namespace platform::cleanup {
namespace {

struct Registry {
  std::mutex mutex;
  std::vector<std::string> paths;
};

// Never destroyed: the at-exit handler may run after static destructors of
// other translation units.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

// Windows compares paths without regard to case or separator.
std::string comparable(std::string_view path) {
  return base::ascii_lowercase(base::path::to_native_separators(path, base::PathStyle::windows));
}

void leave_if_inside(const std::string& path) {
  auto cwd = files::current_dir();
  if (!cwd || !base::path::is_prefix(comparable(path), comparable(*cwd))) return;
  std::string parent = base::path::parent(base::path::rem_empty_seg(path));
  SetCurrentDirectoryW(win32::to_wide(parent).c_str());
}

void remove_all() {
  std::vector<std::string> paths;
  {
    std::lock_guard lock(registry().mutex);
    paths.swap(registry().paths);
  }
  // Last registered first: a later path may live inside an earlier one.
  for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
    leave_if_inside(*it);
    (void)files::remove_tree(*it);
  }
}

}  // namespace

void remove_at_exit(std::string_view path) {
  static const bool registered = [] {
    std::atexit(remove_all);
    return true;
  }();
  (void)registered;
  std::lock_guard lock(registry().mutex);
  registry().paths.emplace_back(path);
}

void forget(std::string_view path) {
  std::lock_guard lock(registry().mutex);
  auto& paths = registry().paths;
  paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
}

}  // namespace platform::cleanup
