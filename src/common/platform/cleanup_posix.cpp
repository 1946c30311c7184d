#include "common/platform/cleanup.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/platform/files.hpp"

namespace platform::cleanup {
namespace {

struct Entry {
  std::string path;
  // A forked child that exits must not remove what its parent still uses:
  // only the process that registered a path removes it.
  pid_t owner;
};

// Never destroyed: the exit handler may run after static destructors.
std::vector<Entry>& registry() {
  static auto* entries = new std::vector<Entry>;
  return *entries;
}

void remove_registered() {
  auto& entries = registry();
  pid_t self = ::getpid();
  // Newest first: a file registered after its directory goes before it.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    if (it->owner == self) (void)files::remove_tree(it->path);
  entries.clear();
}

}  // namespace

void remove_at_exit(std::string_view path) {
  static const bool installed = (std::atexit(remove_registered), true);
  (void)installed;
  registry().push_back(Entry{std::string(path), ::getpid()});
}

void forget(std::string_view path) {
  auto& entries = registry();
  std::erase_if(entries, [&](const Entry& e) { return e.path == path; });
}

}  // namespace platform::cleanup
