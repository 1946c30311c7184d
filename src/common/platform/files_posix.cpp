/*
 * Carries out the file and directory functions with POSIX calls. The public functions pass their
 * paths through checked before any system call, and failures become errors that carry the text of
 * errno. Since cleanup calls can change errno, it is saved or turned into an error before they
 * run. write_atomic fills a temporary file and only then renames it over the target, while
 * remove_tree opens the parent directory and lets remove_at work downwards from descriptors.
 */
#include "common/platform/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/base/path.hpp"
#include "common/platform/temp.hpp"

namespace platform::files {
namespace {

// The system calls would silently cut a path at a NUL byte.
base::Result<std::string> checked(std::string_view path) { return base::path::of_string(path); }

// The error number is a parameter, not read from errno here, so that a caller can save it, close
// its descriptor and still report the first failure.
std::unexpected<base::Error> sys_error(std::string_view what, std::string_view path, int err) {
  return base::failf("{} {}: {}", what, path, std::strerror(err));
}

// stat (or lstat); false when nothing is there.
base::Result<bool> stat_path(std::string_view path, bool follow, struct stat& st) {
  // `st` is filled only when the result is true, so callers must test that before they look at the
  // mode.
  auto p = VELQ_TRY(checked(path));
  int rc = follow ? ::stat(p.c_str(), &st) : ::lstat(p.c_str(), &st);
  if (rc == 0) return true;
  // ENOTDIR means that a segment on the way is no directory, as in "file/below" where "file" is a
  // plain file, so nothing can stand there. With `follow` a dangling link ends here too.
  if (errno == ENOENT || errno == ENOTDIR) return false;
  return sys_error("cannot examine", path, errno);
}

base::Result<void> write_all(int fd, std::string_view content, std::string_view path) {
  // write may take fewer bytes than offered: if 4096 of 10000 are taken, the next round offers the
  // remaining 5904. Empty content makes no call at all.
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      // A signal came before anything was written, so the same bytes are offered again.
      if (errno == EINTR) continue;
      return sys_error("cannot write", path, errno);
    }
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// The names in an open directory but "." and ".."; 0 or the reading error.
int read_names(DIR* dir, std::vector<std::string>& names) {
  // readdir returns null both at the end and on an error; only errno tells them apart, so it must
  // be zero before each call.
  errno = 0;
  while (struct dirent* e = ::readdir(dir)) {
    std::string_view n(e->d_name);
    if (n != "." && n != "..") names.emplace_back(n);
    // Adding a name may have touched errno, which would make the normal end look like a failure.
    errno = 0;
  }
  return errno;
}

// Removes `name` in the directory `dirfd` without following a symbolic link
// at any level: directories are opened with O_NOFOLLOW and emptied through
// their descriptor, so a link swapped in meanwhile is unlinked, not entered.
base::Result<void> remove_at(int dirfd, const std::string& name, const std::string& shown) {
  struct stat st;
  if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};
    return sys_error("cannot examine", shown, errno);
  }
  // The examination did not follow links, so a link to a directory takes this branch and is
  // unlinked itself.
  if (!S_ISDIR(st.st_mode)) {
    if (::unlinkat(dirfd, name.c_str(), 0) != 0 && errno != ENOENT)
      return sys_error("cannot remove", shown, errno);
    return {};
  }
  int fd = ::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // Gone meanwhile (another removal of the same tree): removed.
  if (fd < 0 && errno == ENOENT) return {};
  if (fd < 0) return sys_error("cannot open directory", shown, errno);
  // A read-only directory of ours (as tools leave behind) can still be
  // emptied once its owner may write to it.
  if ((st.st_mode & S_IRWXU) != S_IRWXU) (void)::fchmod(fd, (st.st_mode & 07777) | S_IRWXU);
  // On success the stream owns `fd` and closedir closes it; on failure it is still ours to close.
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    int err = errno;
    ::close(fd);
    return sys_error("cannot open directory", shown, err);
  }
  std::vector<std::string> names;
  // All names are gathered before the first removal, so the directory does not change while it is
  // being read.
  int read_err = read_names(dir, names);
  base::Result<void> result;
  if (read_err != 0) result = sys_error("cannot read directory", shown, read_err);
  for (const auto& n : names) {
    // The first failure ends the work; entries already removed stay removed and the directory
    // itself is kept.
    if (!result) break;
    // The parameter hides the function of the same name, hence `::dirfd`. Each level of the
    // recursion keeps its directory open, so the depth of the tree is bounded by the descriptors
    // the process may hold.
    result = remove_at(::dirfd(dir), n, shown + "/" + n);
  }
  ::closedir(dir);
  if (!result) return result;
  // This works on the parent's descriptor and fails if an entry was added since the names were
  // read.
  if (::unlinkat(dirfd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
    return sys_error("cannot remove directory", shown, errno);
  return {};
}

}  // namespace

// A dangling link counts as absent here, since the test looks at what the link leads to;
// entry_exists answers for the link itself.
base::Result<bool> exists(std::string_view path) {
  struct stat st;
  return stat_path(path, true, st);
}

base::Result<bool> is_regular(std::string_view path) {
  struct stat st;
  bool found = VELQ_TRY(stat_path(path, true, st));
  return found && S_ISREG(st.st_mode);
}

base::Result<bool> is_directory(std::string_view path) {
  struct stat st;
  bool found = VELQ_TRY(stat_path(path, true, st));
  return found && S_ISDIR(st.st_mode);
}

base::Result<bool> is_symlink(std::string_view path) {
  struct stat st;
  bool found = VELQ_TRY(stat_path(path, false, st));
  return found && S_ISLNK(st.st_mode);
}

base::Result<bool> entry_exists(std::string_view path) {
  struct stat st;
  return stat_path(path, false, st);
}

base::Result<std::string> real_path(std::string_view path) {
  auto p = VELQ_TRY(checked(path));
  // With a null buffer realpath allocates the result with malloc, so it has to be given back with
  // free.
  char* resolved = ::realpath(p.c_str(), nullptr);
  if (resolved == nullptr) return sys_error("cannot resolve", path, errno);
  std::string result(resolved);
  std::free(resolved);
  return result;
}

namespace detail {

base::Result<std::string> read_up_to(std::string_view path, std::size_t limit) {
  auto p = VELQ_TRY(checked(path));
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return sys_error("cannot read", path, errno);
  std::string content;
  char buf[65536];
  // The loop goes on at exactly `limit` bytes, since only one more read can tell a file that ends
  // there from a longer one.
  while (content.size() <= limit) {
    // For a limit of 10 the first read asks for 11 bytes; after 4 bytes the next asks for 7. It is
    // at least 1 inside the loop, so a read of 0 can only mean the end of the file.
    const std::size_t want = std::min(sizeof buf, limit - content.size() + 1);
    ssize_t n = ::read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return sys_error("cannot read", path, err);
    }
    if (n == 0) break;
    content.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return content;
}

}  // namespace detail

base::Result<void> write_atomic(std::string_view path, std::string_view content, unsigned mode) {
  auto target = VELQ_TRY(checked(path));
  std::string dir = base::path::parent(target);
  std::string leaf = base::path::basename(target);
  if (leaf.empty()) return base::failf("cannot write {}: not a file path", path);

  // The temporary file is hidden and unique beside the target, so that the
  // rename stays within one file system.
  int fd = -1;
  // The callback opens the file as it tries a name and leaves the descriptor in `fd`, so there is
  // no gap between choosing a name and owning it.
  const std::string tmp = VELQ_TRY(temp::detail::make_fresh(
      dir, "." + leaf + ".%s.tmp", "file",
      [&](const std::string& name) -> std::optional<temp::detail::Refusal> {
        // O_EXCL refuses a name that is already taken, also by a link, so no existing file is
        // written to. The umask still applies to `mode`.
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    static_cast<mode_t>(mode));
        if (fd < 0) return temp::detail::Refusal{errno == EEXIST, std::strerror(errno)};
        return std::nullopt;
      }));

  auto fail_and_clean = [&](base::Error error) -> base::Result<void> {
    ::unlink(tmp.c_str());
    return std::unexpected(std::move(error));
  };
  // The target is untouched until the rename, so a failure up to there leaves the old content
  // whole.
  if (auto r = write_all(fd, content, tmp); !r) {
    ::close(fd);
    return fail_and_clean(r.error());
  }
  // Some file systems report a failed write only on close, so the result is checked before the
  // target is replaced.
  if (::close(fd) != 0) return fail_and_clean(sys_error("cannot write", tmp, errno).error());
  if (::rename(tmp.c_str(), target.c_str()) != 0)
    return fail_and_clean(sys_error("cannot replace", path, errno).error());
  return {};
}

namespace detail {

// Lexically normalised, so that "." and ".." segments cannot make the climb
// to the first existing ancestor go on forever.
base::Result<std::string> dir_form(std::string_view path) {
  auto p = VELQ_TRY(checked(path));
  return base::path::rem_empty_seg(base::path::normalize(p));
}

base::Result<Found> what_is_at(const std::string& dir, std::string_view shown) {
  struct stat st;
  // Links are followed, so a link to a directory serves as a parent. A path below a plain file
  // gives ENOTDIR, which is an error here and not `nothing`, because no directory can be made
  // there.
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? Found::directory : Found::other;
  if (errno == ENOENT) return Found::nothing;
  return sys_error("cannot make directory", shown, errno);
}

base::Result<bool> make_one_dir(const std::string& dir, unsigned mode, std::string_view shown) {
  if (::mkdir(dir.c_str(), static_cast<mode_t>(mode)) == 0) return true;
  // The stat below would overwrite the reason why mkdir failed.
  const int err = errno;
  // Someone else made it meanwhile: what was asked for exists.
  struct stat st;
  if (err == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return false;
  return sys_error("cannot make directory", shown, err);
}

}  // namespace detail

base::Result<void> remove_tree(std::string_view path) {
  auto p = VELQ_TRY(checked(path));
  std::string target = base::path::rem_empty_seg(p);
  std::string leaf = base::path::basename(target);
  // Without a last segment there is no name to remove from the parent directory.
  if (leaf.empty()) return base::failf("cannot remove {}: refusing a root, '.' or '..'", path);
  std::string dir = base::path::parent(target);
  int dirfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) {
    // Without the parent the target cannot exist either, which counts as removed.
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return sys_error("cannot open directory", dir, errno);
  }
  auto r = remove_at(dirfd, leaf, target);
  ::close(dirfd);
  return r;
}

base::Result<void> remove_file(std::string_view path) {
  auto p = VELQ_TRY(checked(path));
  // unlink takes a link itself, not its target.
  if (::unlink(p.c_str()) != 0 && errno != ENOENT) return sys_error("cannot remove", path, errno);
  return {};
}

base::Result<Empty_dir_removal> remove_empty_dir(std::string_view path) {
  auto p = VELQ_TRY(checked(path));
  if (::rmdir(p.c_str()) == 0) return Empty_dir_removal::removed;
  if (errno == ENOENT) return Empty_dir_removal::missing;
  // POSIX allows either code for a directory that still has entries.
  if (errno == ENOTEMPTY || errno == EEXIST) return Empty_dir_removal::not_empty;
  return sys_error("cannot remove directory", path, errno);
}

base::Result<void> set_permissions(std::string_view path, unsigned mode) {
  auto p = VELQ_TRY(checked(path));
  // chmod follows a symbolic link, so the mode of its target changes.
  if (::chmod(p.c_str(), static_cast<mode_t>(mode)) != 0)
    return sys_error("cannot set the permissions of", path, errno);
  return {};
}

base::Result<unsigned> permissions(std::string_view path) {
  auto p = VELQ_TRY(checked(path));
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return sys_error("cannot examine", path, errno);
  // The mask drops the file type and keeps the permission, set-ID and sticky bits: 0100640 becomes
  // 0640.
  return static_cast<unsigned>(st.st_mode & 07777);
}

base::Result<void> rename(std::string_view from, std::string_view to) {
  auto f = VELQ_TRY(checked(from));
  auto t = VELQ_TRY(checked(to));
  if (::rename(f.c_str(), t.c_str()) != 0)
    return base::failf("cannot rename {} to {}: {}", from, to, std::strerror(errno));
  return {};
}

base::Result<std::vector<std::string>> list_dir(std::string_view path) {
  auto p = VELQ_TRY(checked(path));
  DIR* dir = ::opendir(p.c_str());
  if (dir == nullptr) return sys_error("cannot list directory", path, errno);
  std::vector<std::string> names;
  int err = read_names(dir, names);
  ::closedir(dir);
  if (err != 0) return sys_error("cannot list directory", path, err);
  // std::string compares its characters as unsigned bytes, so the order does not depend on the
  // locale.
  std::sort(names.begin(), names.end());
  return names;
}

base::Result<std::string> current_dir() {
  std::string buf(256, '\0');
  for (;;) {
    if (::getcwd(buf.data(), buf.size()) != nullptr) {
      // Cuts the zero bytes after the path, which would otherwise count as part of the string.
      buf.resize(std::strlen(buf.c_str()));
      return buf;
    }
    if (errno != ERANGE)
      return base::failf("cannot read the current directory: {}", std::strerror(errno));
    // ERANGE means the buffer is too small, so it grows from 256 to 512, 1024 and so on until the
    // path fits.
    buf.resize(buf.size() * 2);
  }
}

base::Result<std::string> drive_current_dir(std::string_view drive) {
  return base::failf("cannot read the current directory of {}: this system has no drives", drive);
}

base::Result<void> set_current_dir(std::string_view path) {
  auto p = VELQ_TRY(checked(path));
  // The current directory belongs to the whole process, so relative paths in other threads change
  // their meaning too.
  if (::chdir(p.c_str()) != 0) return sys_error("cannot change to directory", path, errno);
  return {};
}

}  // namespace platform::files
