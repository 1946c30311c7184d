/*
 * Walks directory trees downward, searches upward for a file by name, touches files, and copies
 * files or whole trees. Each public operation runs its work in a lambda and passes the result
 * through with_err, so a caller's err can reword a failure at one place. Writes go through
 * detail::friendly_write_op, which adds advice on long pathnames, and destinations go through
 * detail::rewrite_dst before their parent directories are made. Failures travel as base::Result
 * values, so a step that fails ends the operation, except in the tree copy, which remembers its
 * first failed copy and goes on reading the tree.
 */
#include "installer/box/ombrixbox.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "common/base/pretty.hpp"
#include "common/base/strings.hpp"
#include "common/log/log.hpp"
#include "common/platform/file_copy.hpp"
#include "common/platform/file_times.hpp"
#include "common/platform/files.hpp"

namespace ombrixbox {

namespace {

// Used for the empty file touch_file creates and to make an old destination writable; a copied
// file gets the mode its caller passes.
constexpr unsigned file_mode = 0644;
constexpr unsigned dir_mode = 0755;

// Replaces only the message of a failed result. A success, or an empty err, passes through
// unchanged.
template <class T>
base::Result<T> with_err(base::Result<T> result, const Err& err) {
  if (!result && err) result.error().message = err(result.error().message);
  return result;
}

bool hidden(std::string_view name) { return !name.empty() && name.front() == '.'; }

std::string list_text(const std::vector<std::string>& items) {
  return "[" + base::join(items, "; ") + "]";
}

// The non-empty, non-"." segments of a normalised path.
std::vector<std::string> real_segments(std::string_view p, base::PathStyle style) {
  // Normalising and then filtering makes "./a/" one segment, "a", while "a/b" gives two and "."
  // gives none.
  std::vector<std::string> out;
  for (std::string& seg : base::path::segments(base::path::normalize(p, style), style))
    if (!seg.empty() && seg != ".") out.push_back(std::move(seg));
  return out;
}

// Each basename must be exactly one segment; the first offending one decides.
base::Result<std::vector<std::string>> checked_basenames(const std::vector<std::string>& basenames,
                                                         base::PathStyle style) {
  std::vector<std::string> names;
  for (const std::string& basename : basenames) {
    const auto segs = real_segments(basename, style);
    if (segs.empty())
      return base::fail(
          "No basename can be empty. The find-up search was given the following basenames: " +
          list_text(basenames));
    if (segs.size() > 1)
      return base::fail(
          "Basenames cannot have directory separators. The find-up search was given the "
          "invalid basename: " +
          basename);
    // The cleaned segment is kept rather than the caller's spelling, so "./a" is searched for as
    // "a".
    names.push_back(segs.front());
  }
  return names;
}

// Two separate tests, so that a missing path and a path of the wrong kind get different messages.
base::Result<void> must_be_directory(const std::string& path) {
  if (!VELQ_TRY(platform::files::exists(path))) return base::failf("{}: No such directory", path);
  if (!VELQ_TRY(platform::files::is_directory(path)))
    return base::failf("{}: Not a directory", path);
  return {};
}

base::Result<void> make_parents(const std::string& dir, std::string_view who) {
  if (VELQ_TRY(platform::files::make_dirs(dir, dir_mode)))
    logs::debug("[{}] Created directory {}", who, dir);
  return {};
}

// One file: the destination is made writable (a read-only file could not be
// replaced on Windows) and replaced by a complete copy. A destination that
// is a symbolic link is replaced by the rename itself; changing its mode
// would change the file it points to, which may lie anywhere.
base::Result<void> friendly_copyfile(unsigned mode, std::size_t buffer_size, const std::string& src,
                                     const std::string& dst) {
  // The permission change is inside the step too, so its failure gets the same pathname advice as
  // a failed copy.
  return detail::friendly_write_op(
      [&]() -> base::Result<void> {
        if (VELQ_TRY(platform::files::is_regular(dst)) &&
            !VELQ_TRY(platform::files::is_symlink(dst)))
          VELQ_CHECK(platform::files::set_permissions(dst, file_mode));
        return platform::file_copy::copy_streamed(src, dst, mode, buffer_size);
      },
      dst);
}

base::Result<std::string> absolute_path(const std::string& p) {
  // The current directory is read only for a relative path, so an absolute one cannot fail on it.
  if (base::path::is_absolute(p)) return base::path::normalize(p);
  const std::string cwd = VELQ_TRY(platform::files::current_dir());
  return base::path::normalize(base::path::join(cwd, p));
}

// Preorder walk: the callback sees a directory before its entries, and a failure it returns ends
// the walk. It keeps a reference to the callback, so it must not outlive the walk_down call that
// makes it.
struct Walker {
  const Walk_callback& f;
  int depth_limit;

  base::Result<void> visit(int depth, const Path_attributes& attributes, const walk_node& node,
                           const std::string& location) {
    VELQ_CHECK(f(depth, attributes, node));
    // Tested after the callback, so a limit of 0 reports just the starting path and a limit of 1
    // adds its direct entries.
    if (depth >= depth_limit) return {};
    if (std::holds_alternative<File>(node)) return {};
    // Root stands for the starting path whatever its kind, so the disk has to be asked whether it
    // can be listed.
    if (!VELQ_TRY(platform::files::is_directory(location))) return {};
    std::vector<std::string> names = VELQ_TRY(platform::files::list_dir(location));
    // Filtering and sorting come before the loop because First_entry and Last_entry are given by
    // position: they must fall on entries the callback really sees, in a stable order.
    std::erase_if(names, [](const std::string& n) { return n == "." || n == ".." || hidden(n); });
    std::stable_sort(names.begin(), names.end());
    // Null at the root, so nodes carry paths relative to the start: an entry "a" is reported as
    // "a" and its child "b" as "a" joined with "b". The full path for disk access travels
    // separately as location.
    const std::string* parent =
        std::get_if<Directory>(&node) ? &std::get<Directory>(node).path : nullptr;
    for (std::size_t i = 0; i < names.size(); ++i) {
      Path_attributes child_attributes;
      // A sole entry gets both marks.
      if (i == 0) child_attributes.add(path_attribute::First_entry);
      if (i + 1 == names.size()) child_attributes.add(path_attribute::Last_entry);
      const std::string child = base::path::join(location, names[i]);
      const std::string relative = parent ? base::path::join(*parent, names[i]) : names[i];
      const walk_node child_node = VELQ_TRY(platform::files::is_directory(child))
                                       ? walk_node{Directory{relative}}
                                       : walk_node{File{relative}};
      VELQ_CHECK(visit(depth + 1, child_attributes, child_node, child));
    }
    return {};
  }
};

// The destination as the system will reach it: its longest existing
// ancestor with every link resolved, and the rest of it appended.
base::Result<std::string> resolved_destination(const std::string& dst) {
  // For /t/link/x/y, where link leads to /s and x does not exist, the loop collects y and then x,
  // stops at /t/link, resolves it to /s, and the result is /s/x/y.
  std::string existing = dst;
  std::vector<std::string> missing;
  while (!VELQ_TRY(platform::files::exists(existing)) && !base::path::is_root(existing)) {
    missing.push_back(base::path::basename(existing));
    existing = base::path::rem_empty_seg(base::path::parent(existing));
  }
  std::string resolved = VELQ_TRY(platform::files::exists(existing))
                             ? VELQ_TRY(platform::files::real_path(existing))
                             : existing;
  // Segments were collected deepest first, so they are put back in reverse.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    resolved = base::path::join(resolved, *it);
  return resolved;
}

// Whether `dst` lies in (or is) the directory `src`, both resolved. Windows
// names differ in case only on paper.
bool inside(const std::string& src, const std::string& dst) {
  if (base::host_style == base::PathStyle::windows)
    return base::path::is_prefix(base::ascii_lowercase(src), base::ascii_lowercase(dst));
  return base::path::is_prefix(src, dst);
}

// Copies a tree and keeps two kinds of failure apart: fold returns failures to read the tree,
// while outcome holds the first failure to copy a path. copy_dir fills the fields by position, so
// their order matters, and options must outlive the object.
struct Dir_copy {
  // The source root the walk starts from, every link in it resolved, and
  // the one the messages name (as given, made absolute).
  std::string src_root;
  std::string src_shown;
  std::string dst_root;
  const Copy_options& options;
  base::Result<void> outcome;

  // Names the path being visited and sets the cause indented beneath it; an empty cause gets a
  // placeholder so the message still says something.
  std::string fold_error(const std::string& at, const base::Error& error) const {
    base::Pretty p;
    p.open(base::Pretty::Box::b)
        .open(base::Pretty::Box::b)
        .text("[copy_dir] A copy directory operation errored out while visiting " + at + ".")
        .close()
        .brk(0, 0)
        .open(base::Pretty::Box::b)
        .text("  ")
        .open(base::Pretty::Box::b)
        .text(error.message.empty() ? "<unknown copy_dir problem>" : error.message)
        .close()
        .close()
        .close();
    return p.finish();
  }

  // Maps a path under src_root to the same place under dst_root. With src_root /s and path /s/a/b,
  // the directory form "/s/" is 3 characters long, so the relative part is "a/b". The root itself
  // maps as ".".
  base::Result<void> copy_one(const std::string& path) {
    std::string relative = ".";
    if (path != src_root) {
      if (!base::path::is_prefix(src_root, path))
        return base::failf(
            "During copy found a path {} that was not a subpath of the source directory {}", path,
            src_root);
      relative = path.substr(base::path::to_dir_path(src_root).size());
    }
    const std::string src = base::path::normalize(base::path::join(src_root, relative));
    const std::string dst = VELQ_TRY(detail::rewrite_dst(
        base::path::normalize(base::path::join(dst_root, relative)), options.rewrite_basename));
    // A directory is created when it is visited, not when a file needs it, so empty directories
    // are copied too.
    if (VELQ_TRY(platform::files::is_directory(src))) return make_parents(dst, "copy_dir");
    // The mode comes from each source file, unlike copy_file, where options.mode can override it.
    const unsigned mode = VELQ_TRY(platform::files::permissions(src));
    VELQ_CHECK(make_parents(base::path::parent(dst), "copy_dir"));
    return friendly_copyfile(mode, options.buffer_size, src, dst);
  }

  // Each directory before its contents; after the first failed copy the
  // remaining paths are skipped. A failure to read the tree itself ends the
  // fold with its own message.
  base::Result<void> fold(const std::string& path) {
    // The link test comes before any directory test, so a link to a directory is never entered;
    // one pointing back up the tree could otherwise keep the walk going.
    const auto link = platform::files::is_symlink(path);
    if (!link) return base::fail(fold_error(path, link.error()));
    if (*link) {
      // Set only while outcome is still good, so the first failure is the one reported.
      if (outcome)
        outcome = base::failf(
            "{} is a symbolic link, which the copy neither follows nor makes again", path);
      return {};
    }
    // Once outcome has failed nothing more is copied, but the reading below goes on, and a later
    // read failure is then reported instead of the copy failure.
    if (outcome) outcome = copy_one(path);
    const auto dir = platform::files::is_directory(path);
    if (!dir) return base::fail(fold_error(path, dir.error()));
    if (!*dir) return {};
    const auto names = platform::files::list_dir(path);
    if (!names) return base::fail(fold_error(path, names.error()));
    // Names beginning with a dot are not filtered out here as they are in Walker, so hidden files
    // are copied.
    for (const std::string& name : *names) VELQ_CHECK(fold(base::path::join(path, name)));
    return {};
  }

  // Shows the source as the caller spelled it, made absolute, rather than the resolved root used
  // for the walk.
  std::string summary(const base::Error& error) const {
    base::Pretty p;
    p.open(base::Pretty::Box::b)
        .open(base::Pretty::Box::b)
        .text("[copy_dir] ")
        .open(base::Pretty::Box::b)
        .text("Failed to copy the directory")
        .close()
        .open(base::Pretty::Box::b)
        .brk()
        .text("from " + src_shown)
        .close()
        .open(base::Pretty::Box::b)
        .brk()
        .text("to " + dst_root)
        .close()
        .close()
        .brk()
        .open(base::Pretty::Box::b)
        .text("(" + error.message + ")")
        .close()
        .close();
    return p.finish();
  }
};

}  // namespace

Path_attributes::Path_attributes(std::initializer_list<path_attribute> attributes) {
  for (path_attribute a : attributes) add(a);
}
// An enumerator of value n owns bit n, so each value must stay below the number of bits in an
// unsigned int.
bool Path_attributes::contains(path_attribute a) const {
  return (bits_ & (1u << static_cast<unsigned>(a))) != 0;
}
void Path_attributes::add(path_attribute a) { bits_ |= 1u << static_cast<unsigned>(a); }

namespace detail {

// A path can be short enough itself and still fail, because a temporary file with a longer name
// may be written beside it. The second test therefore measures the parent directory plus room for
// such a name.
bool has_windows_path_problem(std::string_view path, base::PathStyle style) {
  if (path.size() >= windows_path_limit) return true;
  const std::string parent = base::path::to_dir_path(base::path::parent(path, style), style);
  return parent.size() + 1 + temp_name_allowance >= windows_path_limit;
}

// Runs the step once. The path is examined only after a failure, and the system's own message is
// kept at the end of the advice, since the length is only a likely cause.
base::Result<void> friendly_write_op(const std::function<base::Result<void>()>& step,
                                     std::string_view dst, base::PathStyle style) {
  auto written = step();
  if (written || !has_windows_path_problem(dst, style)) return written;
  return base::failf(
      "We recommend that you rename your directories to be smaller because there was a failure "
      "writing to the pathname {}. It is likely caused by that pathname (or a temporary "
      "filename like bos-837f7c.tmp in the same directory) exceeding the default Windows {} "
      "character pathname limit. It may also be what the system reported: {}.",
      dst, windows_path_limit, written.error().message);
}

// Climbs by text alone, without touching the disk. From "." it gives "../", and from "../" it
// gives "../../"; taking the textual parent of ".." would go back down instead of up.
std::string climb(const std::string& dir, base::PathStyle style) {
  const std::string norm = base::path::to_dir_path(base::path::normalize(dir, style), style);
  if (!base::path::is_absolute(norm, style)) {
    // A relative directory made only of "." or ".." climbs by one more "..".
    const auto segs = real_segments(norm, style);
    // all_of is true for an empty list, which is how "." reaches this branch.
    if (std::all_of(segs.begin(), segs.end(), [](const std::string& s) { return s == ".."; })) {
      std::string up = segs.empty() ? std::string() : norm;
      return up + ".." + base::path::dir_sep(style);
    }
  }
  return base::path::parent(norm, style);
}

// The nearest directory wins, and within one directory the earlier basename wins. With start /a/b
// and max_levels 2, /a/b and then /a are searched. The file test is passed in, so the search
// itself does not depend on the disk.
base::Result<std::optional<std::string>> find_up_with(
    const std::string& start_dir, const std::vector<std::string>& basenames, int max_levels,
    const std::function<base::Result<bool>(const std::string&)>& is_file, base::PathStyle style) {
  const std::vector<std::string> names = VELQ_TRY(checked_basenames(basenames, style));
  std::string dir = base::path::to_dir_path(base::path::normalize(start_dir, style), style);
  for (int levels = max_levels; levels > 0; --levels) {
    // The search stops on reaching the root, before testing any name there. A relative start is
    // not a root, so there max_levels is what ends the climb.
    if (base::path::is_root(dir, style)) return std::nullopt;
    for (const std::string& name : names) {
      const std::string candidate = base::path::join(dir, name, style);
      if (VELQ_TRY(is_file(candidate))) return candidate;
    }
    dir = climb(dir, style);
  }
  return std::nullopt;
}

// Changes only the last segment: /d/a.txt becomes /d/b.txt when the function turns "a.txt" into
// "b.txt". Without a function the name stays as it is.
base::Result<std::string> rewrite_dst(
    const std::string& dst, const std::function<std::string(const std::string&)>& rewrite_basename,
    base::PathStyle style) {
  const std::string norm = base::path::normalize(dst, style);
  const std::string last = base::path::basename(norm, style);
  // With no last segment there is no name to hand to the function.
  if (last.empty()) return norm;
  const std::string dir = base::path::parent(norm, style);
  std::string name = last;
  // The function may return any text, so its result goes through of_string, and a failure there is
  // returned before a path is built from it.
  if (rewrite_basename) name = VELQ_TRY(base::path::of_string(rewrite_basename(last), style));
  std::string rewritten = base::path::join(dir, name, style);
  // Joining the bare name drops the directory form, so it is restored when the input had it.
  if (base::path::is_dir_path(norm, style)) rewritten = base::path::to_dir_path(rewritten, style);
  return rewritten;
}

}  // namespace detail

// The starting path is reported at depth 0 with no attributes. err also rewords failures that come
// from the callback.
base::Result<void> walk_down(const std::string& from_path, const Walk_callback& f, int depth_limit,
                             const Err& err) {
  const auto run = [&]() -> base::Result<void> {
    if (!VELQ_TRY(platform::files::exists(from_path)))
      return base::failf("{}: No such path", from_path);
    Walker walker{f, depth_limit};
    return walker.visit(0, Path_attributes{}, Root{}, from_path);
  };
  return with_err(run(), err);
}

// Finding nothing is a success holding nullopt; failures are for bad basenames, a bad start
// directory or a failed file test.
base::Result<std::optional<std::string>> find_up(const std::string& start_dir,
                                                 const std::vector<std::string>& basenames,
                                                 int max_levels, const Err& err) {
  const auto run = [&]() -> base::Result<std::optional<std::string>> {
    // The basenames are checked before the start directory.
    VELQ_TRY(checked_basenames(basenames, base::host_style));
    VELQ_CHECK(must_be_directory(start_dir));
    return detail::find_up_with(start_dir, basenames, max_levels, [](const std::string& p) {
      return platform::files::is_regular(p);
    });
  };
  return with_err(run(), err);
}

base::Result<void> touch_file(const std::string& file, const Err& err) {
  const auto run = [&]() -> base::Result<void> {
    VELQ_CHECK(make_parents(base::path::parent(file), "touch_file"));
    // An existing file must take this branch, since the write below puts empty contents in place.
    if (VELQ_TRY(platform::files::is_regular(file))) return platform::file_times::set_to_now(file);
    return detail::friendly_write_op(
        [&] { return platform::files::write_atomic(file, "", file_mode); }, file);
  };
  return with_err(run(), err);
}

// The source is checked before anything is made at the destination, so a wrong source leaves no
// new directories behind.
base::Result<void> copy_file(const std::string& src, const std::string& dst,
                             const Copy_options& options) {
  const auto run = [&]() -> base::Result<void> {
    if (!VELQ_TRY(platform::files::exists(src))) return base::failf("{}: No such file", src);
    if (!VELQ_TRY(platform::files::is_regular(src))) return base::failf("{}: Not a file", src);
    const unsigned mode =
        options.mode ? *options.mode : VELQ_TRY(platform::files::permissions(src));
    // The parent is taken from the rewritten path, so this has to come before make_parents.
    const std::string target = VELQ_TRY(detail::rewrite_dst(dst, options.rewrite_basename));
    VELQ_CHECK(make_parents(base::path::parent(target), "copy_file"));
    return friendly_copyfile(mode, options.buffer_size, src, target);
  };
  return with_err(run(), options.err);
}

// Checks the source, resolves both ends, refuses a destination inside the source, and only then
// starts to copy, so a refusal leaves the disk unchanged.
base::Result<void> copy_dir(const std::string& src_dir, const std::string& dst_dir,
                            const Copy_options& options) {
  const auto run = [&]() -> base::Result<void> {
    VELQ_CHECK(must_be_directory(src_dir));
    // A source reached through a link is walked where it really is.
    Dir_copy copy{VELQ_TRY(platform::files::real_path(src_dir)),
                  base::path::rem_empty_seg(VELQ_TRY(absolute_path(src_dir))),
                  base::path::rem_empty_seg(VELQ_TRY(absolute_path(dst_dir))),
                  options,
                  {}};
    // Copying into the tree being walked would never end; a link or another
    // spelling of a name can hide that the destination is inside.
    if (inside(copy.src_root, VELQ_TRY(resolved_destination(copy.dst_root))))
      return base::failf("[copy_dir] The destination {} is inside the source directory {}",
                         copy.dst_root, copy.src_shown);
    // A failure to read the tree returns here with the message fold_error built; the summary below
    // covers failed copies and skipped links only when the whole tree could be read.
    VELQ_CHECK(copy.fold(copy.src_root));
    if (!copy.outcome) return base::fail(copy.summary(copy.outcome.error()));
    return {};
  };
  return with_err(run(), options.err);
}

}  // namespace ombrixbox
