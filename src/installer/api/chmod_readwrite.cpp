/*
 * Adds the owner's read and write bits to one path or to a whole tree. The tree version starts a
 * recursive visit that calls the single-path version on each entry before listing it, and a shared
 * Walk carries the first failed change back to the caller. Failures to examine an entry end the
 * process through fatal_exit, unless the entry turns out to have vanished.
 */
#include "installer/api/chmod_readwrite.hpp"

#include <optional>
#include <string>

#include "common/base/path.hpp"
#include "common/base/pretty.hpp"
#include "common/platform/files.hpp"
#include "installer/api/fatal_exit.hpp"

namespace velq_install_api {

namespace {

// Whether nothing stands at the path any more: another removal of the same
// tree took it after it was found.
bool vanished(std::string_view path) {
  // If the existence check itself fails, the answer is false, so the caller still handles its
  // original error.
  const auto present = platform::files::entry_exists(path);
  return present && !*present;
}

}  // namespace

base::Result<void> chmod_plus_readwrite_path(std::string_view id, std::string_view path) {
  const auto bits = platform::files::permissions(path);
  if (!bits) {
    if (vanished(path)) return {};
    fatal_exit(id, bits.error().message);
  }
  constexpr unsigned owner_rw = 0600;
  // Both bits must be present: 0400 & 0600 gives 0400, which differs from 0600, so the mode is
  // changed. Other bits are kept, as in 0444 becoming 0644.
  if ((*bits & owner_rw) == owner_rw) return {};
  auto changed = platform::files::set_permissions(path, *bits | owner_rw);
  if (!changed && vanished(path)) return {};
  return changed;
}

namespace {

struct Walk {
  std::string_view id;
  // Once this is set, visit makes no further changes but keeps walking, so an unreadable directory
  // met later still ends the process.
  std::optional<base::Error> first_failure;
};

bool hidden(std::string_view name) { return !name.empty() && name.front() == '.'; }

[[noreturn]] void walk_failed(std::string_view id, const std::string& at,
                              const base::Error& error) {
  base::Pretty p;
  p.open(base::Pretty::Box::hov)
      .text("A chmod u+rw directory operation errored out while visiting " + at + ".")
      .brk(2, 0)
      .text(error.message)
      .close();
  fatal_exit(id, p.finish());
}

// An entry that is gone by the time the walk examines it has nothing left
// to change.
void visit(Walk& walk, const std::string& path) {
  const auto link = platform::files::is_symlink(path);
  if (!link) walk_failed(walk.id, path, link.error());
  // Returning here, before the change and the directory test, keeps the link's target untouched
  // and unvisited.
  if (*link) return;
  if (!walk.first_failure) {
    // The change comes before list_dir because a directory without the owner's read bit could not
    // be listed on POSIX.
    auto changed = chmod_plus_readwrite_path(walk.id, path);
    if (!changed) walk.first_failure = changed.error();
  }
  const auto dir = platform::files::is_directory(path);
  if (!dir) walk_failed(walk.id, path, dir.error());
  if (!*dir) return;
  const auto names = platform::files::list_dir(path);
  // The directory may have been removed between the is_directory test and the listing.
  if (!names && vanished(path)) return;
  if (!names) walk_failed(walk.id, path, names.error());
  for (const std::string& name : *names)
    if (!hidden(name)) visit(walk, base::path::join(path, name));
}

}  // namespace

base::Result<void> chmod_plus_readwrite_dir(std::string_view id, std::string_view dir) {
  Walk walk{id, std::nullopt};
  // The starting directory's own name is tested too: a start at ".cache" changes nothing and
  // succeeds.
  if (!hidden(base::path::basename(dir))) visit(walk, std::string(dir));
  if (walk.first_failure)
    return base::fail("Failed to chmod u+rw the directory " + std::string(dir) + " . " +
                      walk.first_failure->message);
  return {};
}

}  // namespace velq_install_api
