// Files and directories.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/result.hpp"

namespace platform::files {

// Existence tests follow symbolic links; a failing test (other than "does not
// exist") is an error.
base::Result<bool> exists(std::string_view path);
base::Result<bool> is_regular(std::string_view path);
base::Result<bool> is_directory(std::string_view path);
// True for a symbolic link (Windows: a reparse point), which is not followed.
// On Windows also for an entry that the system shows as a plain file yet
// resolves elsewhere (wine shows a Unix link to a file so).
base::Result<bool> is_symlink(std::string_view path);
// Whether anything stands at the path itself: a symbolic link counts,
// whatever it leads to (also nothing).
base::Result<bool> entry_exists(std::string_view path);

// The absolute path of what `path` leads to, every symbolic link (Windows:
// reparse point) on the way resolved; an error when nothing is there.
base::Result<std::string> real_path(std::string_view path);

base::Result<std::string> read(std::string_view path);
// The whole content, or none when the file holds more than `max_bytes`
// (of which no more than that is read).
base::Result<std::optional<std::string>> read_at_most(std::string_view path, std::size_t max_bytes);
namespace detail {
// The content up to `limit` bytes and one more, so that the caller sees
// whether there was more (each host's own).
base::Result<std::string> read_up_to(std::string_view path, std::size_t limit);
}  // namespace detail

// Writes through a temporary file beside the target, then renames it over
// the target; no temporary file is left, also on failure. `mode` is the
// permission of the new file (ignored on Windows).
base::Result<void> write_atomic(std::string_view path, std::string_view content,
                                unsigned mode = 0644);

// Creates the directory and its missing parents with `mode`; true when it
// was created, false when it existed.
base::Result<bool> make_dirs(std::string_view path, unsigned mode = 0755);

namespace detail {
// The steps of make_dirs that each host takes its own way: the lexical form
// of the path that the climb to the first existing ancestor works on, what
// is there, and making one directory whose parent exists (false when one
// appeared meanwhile). Errors name `shown`, the path asked for.
enum class Found { nothing, directory, other };
base::Result<std::string> dir_form(std::string_view path);
base::Result<Found> what_is_at(const std::string& dir, std::string_view shown);
base::Result<bool> make_one_dir(const std::string& dir, unsigned mode, std::string_view shown);
}  // namespace detail

// Removes a file, or a directory with its contents; symbolic links are
// removed as links, never followed. Where the system cannot remove a link
// as a link (wine opens what a Unix link leads to in its place), the
// removal fails at that link and nothing the link leads to is opened for
// deletion. Succeeds when nothing exists at `path`.
base::Result<void> remove_tree(std::string_view path);
base::Result<void> remove_file(std::string_view path);

// Removes one directory only when it is empty; never anything inside it.
enum class Empty_dir_removal { removed, missing, not_empty };
base::Result<Empty_dir_removal> remove_empty_dir(std::string_view path);

base::Result<void> set_permissions(std::string_view path, unsigned mode);
base::Result<unsigned> permissions(std::string_view path);

base::Result<void> rename(std::string_view from, std::string_view to);

// The names in a directory, "." and ".." excluded, sorted bytewise.
base::Result<std::vector<std::string>> list_dir(std::string_view path);

base::Result<std::string> current_dir();
// The current directory of a drive ("C:"), which Windows keeps for each
// drive: the process's own on its own drive, the drive's root when none was
// kept. An error on a system without drives.
base::Result<std::string> drive_current_dir(std::string_view drive);
base::Result<void> set_current_dir(std::string_view path);

}  // namespace platform::files
