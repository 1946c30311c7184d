// File-system operations for installers: an upward search for a file, a
// sorted depth-first walk, and writes that create missing parents, replace
// read-only destinations and explain failures on over-long Windows paths.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/base/path.hpp"
#include "common/base/result.hpp"

namespace ombrixbox {

// Applied to an error's message before it is returned.
using Err = std::function<std::string(std::string)>;

enum class path_attribute { First_entry, Last_entry };

// The set of attributes of a walked entry: empty, one or both.
class Path_attributes {
 public:
  Path_attributes() = default;
  Path_attributes(std::initializer_list<path_attribute> attributes);
  bool contains(path_attribute a) const;
  void add(path_attribute a);
  bool empty() const { return bits_ == 0; }
  bool operator==(const Path_attributes&) const = default;

 private:
  unsigned bits_ = 0;
};

struct Root {};
// Paths relative to the walk's start, built from the names on the way down.
struct File {
  std::string path;
};
struct Directory {
  std::string path;
};
using walk_node = std::variant<Root, File, Directory>;

using Walk_callback =
    std::function<base::Result<void>(int depth, const Path_attributes&, const walk_node&)>;

// Pre-order walk from `from_path`: the callback sees Root at depth 0, then,
// while the depth is below `depth_limit`, each directory's entries sorted by
// name (names beginning with "." left out), each entry walked completely
// before the next. The first error ends the walk.
base::Result<void> walk_down(const std::string& from_path, const Walk_callback& f,
                             int depth_limit = 0, const Err& err = {});

// Looks for the first of `basenames` that is a regular file in `start_dir`
// and then in its ancestors, at most `max_levels` directories, never in a
// root directory. Nothing when none is found.
base::Result<std::optional<std::string>> find_up(const std::string& start_dir,
                                                 const std::vector<std::string>& basenames,
                                                 int max_levels = 20, const Err& err = {});

// Creates the file (empty, mode 0644) with its missing parents, or sets the
// times of an existing one to now.
base::Result<void> touch_file(const std::string& file, const Err& err = {});

inline constexpr std::size_t default_buffer_size = 1048576;

struct Copy_options {
  std::size_t buffer_size = default_buffer_size;
  // The copied file's permission bits; the source's when absent (copy_file
  // only).
  std::optional<unsigned> mode;
  // Replaces the destination's last segment.
  std::function<std::string(const std::string&)> rewrite_basename;
  Err err;
};

// Copies one regular file, creating the destination's missing parents. The
// destination is replaced only once the new content is complete.
base::Result<void> copy_file(const std::string& src, const std::string& dst,
                             const Copy_options& options = {});

// Copies a directory tree, hidden entries and empty directories included.
// A source reached through symbolic links is copied from where it really
// lies. A symbolic link (Windows: a reparse point) inside the tree is an
// error: it is neither followed, which could copy from outside the tree,
// nor made again; the entries before it stay copied and the rest are
// skipped. A destination inside the source (or the source itself), also
// through a link or, on Windows, in another letter case, is refused.
base::Result<void> copy_dir(const std::string& src_dir, const std::string& dst_dir,
                            const Copy_options& options = {});

// The pieces the operations share, pure where they can be, so that Windows
// behaviour is tested on any host.
namespace detail {

inline constexpr std::size_t windows_path_limit = 260;
// Room for a temporary name such as "bos-837f7c.tmp" beside the target.
inline constexpr std::size_t temp_name_allowance = 14;

bool has_windows_path_problem(std::string_view path, base::PathStyle style = base::host_style);

// Runs the write; a failure on a path with a Windows length problem becomes
// the long-path advice.
base::Result<void> friendly_write_op(const std::function<base::Result<void>()>& step,
                                     std::string_view dst,
                                     base::PathStyle style = base::host_style);

// The search of find_up over a predicate "is a regular file".
base::Result<std::optional<std::string>> find_up_with(
    const std::string& start_dir, const std::vector<std::string>& basenames, int max_levels,
    const std::function<base::Result<bool>(const std::string&)>& is_file,
    base::PathStyle style = base::host_style);

// The directory find_up examines after `dir`.
std::string climb(const std::string& dir, base::PathStyle style = base::host_style);

base::Result<std::string> rewrite_dst(
    const std::string& dst, const std::function<std::string(const std::string&)>& rewrite_basename,
    base::PathStyle style = base::host_style);

}  // namespace detail
}  // namespace ombrixbox
