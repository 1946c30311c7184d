// Removing installed files and directory trees that other programs may
// still hold open: through the Windows command processor, retried every 5
// seconds with a notice to the user until a time limit has passed.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/base/path.hpp"
#include "common/base/result.hpp"

namespace velq_install_api {

// The time source and the wait of the retry loop; tests pass a fake one so
// that nothing sleeps. The loop reads it in whole seconds (floored), at the
// start and at every later reading alike.
struct Removal_clock {
  std::function<double()> now_seconds;
  std::function<void(double seconds)> sleep_seconds;
};
const Removal_clock& system_removal_clock();

// Text on standard error: bold, magenta on black / underlined, bold, red on
// black, when standard error is styled.
std::string styled_stuck_info(std::string_view text);
std::string styled_stuck_detail(std::string_view text);

// The path a removal works on, without a trailing separator. A path whose
// last segment is "." or "..", or that names a root once normalised (a
// drive root such as "C:\" included), is refused: removing it would take
// far more than the caller named. So are the Windows paths that the
// command processor cannot act on as this program does: one in the device
// namespace ("\\.\C:\...") and one relative to the current directory of
// a drive ("C:tools").
base::Result<std::string> removal_target(std::string_view path,
                                         base::PathStyle style = base::host_style);

// The batch file's one line: "@<command> <options> \"<path>\"", with every
// "%" doubled so the command processor cannot expand it. A path holding a
// double quote, "!", a carriage return or a line feed could change what the
// command deletes and is refused; so is one with a character outside ASCII,
// which the command processor reads in the console's code page, whatever
// the file's encoding, and one longer than the command processor's paths
// (longest_batch_path) or whose removal meets paths that long, `inside`
// being how much longer than the path the longest of them is: of what it
// then leaves, the command processor says no more than "Success.".
inline constexpr std::size_t longest_batch_path = 259;
base::Result<std::string> removal_batch_line(std::string_view command, std::string_view options,
                                             std::string_view path, std::size_t inside = 0);

// The batch line for an existing path whose removal works with paths of up
// to `longest` characters: removal_batch_line of the path itself, else of
// its short (8.3) form, which is ASCII and shorter where the volume keeps
// short names (the names below it stay as they are). The path's own
// refusal when neither can be held.
base::Result<std::string> batch_line_for(std::string_view command, std::string_view options,
                                         std::string_view path, std::size_t longest);

// Runs "<comspec> /c delpath_XXXXXX.bat" (its line from batch_line_for,
// measured over the tree) until the command processor ends with 0, prints
// nothing and the path is gone. Printed output (files in use) or a path
// still present is retried every 5 seconds after a notice on standard
// error, until more than `max_wait_seconds` have passed; but when what is
// left after a silent success includes directories that show no entry yet
// are not empty (they hold what the system does not show, such as a link
// whose target wine hides), the removal fails at once naming them, whatever
// else is left: the command stops at such a directory, and no wait can
// help. Empty directories left are removed on the way; no link is
// followed. A batch file that cannot be made is reported under `id` and
// ends the process with 20; it is removed when the program exits. A path
// that removal_target refuses, or a directory (or a link to one) given to
// "del", is refused before any batch file is made.
base::Result<void> delete_path_on_windows(std::string_view id, std::string_view path,
                                          double max_wait_seconds, std::string_view comspec,
                                          std::string_view command, std::string_view options,
                                          const Removal_clock& clock = system_removal_clock());

// Removes the tree when it exists: owner read/write bits first, then through
// COMSPEC ("rd /s /q") when it is set and not empty, else directly; also
// directly when the batch line cannot express the path or the paths below
// it (see batch_line_for).
// Before either, the symbolic links (Windows: reparse points) in the tree,
// and the tree itself when it is one, are removed as links, so that what
// "rd" would do with one does not matter; where the system cannot remove a
// link as a link (wine), the removal stops there, before any file of the
// tree is deleted. A path that removal_target refuses is refused before
// anything is examined or changed. Any failure is reported under `id` and
// ends the process with 20.
void uninstall_directory_onerror_exit(std::string_view id, std::string_view dir,
                                      double max_wait_seconds,
                                      const Removal_clock& clock = system_removal_clock());

// The same for one file ("del /f /q"). A directory, or a link to one, is
// refused: "del" would delete the files inside it. A link to a file goes as
// a link, never through "del".
void uninstall_file_onerror_exit(std::string_view id, std::string_view file,
                                 double max_wait_seconds,
                                 const Removal_clock& clock = system_removal_clock());

// Whether the entry that `path` names lies inside the directory `within`
// once the links on the way to it are resolved (those in `within` and its
// ancestors too); the error says where it leads. A link at `path` itself
// is no concern: the removal takes it as a link. A path whose parent does
// not exist passes: there is nothing to remove. Nothing is changed.
base::Result<void> lies_within(std::string_view path, std::string_view within);

// lies_within, or the end of the process under `id` with 20 and the
// "The directory ... could not be uninstalled" report.
void require_within_onerror_exit(std::string_view id, std::string_view path,
                                 std::string_view within);

}  // namespace velq_install_api
