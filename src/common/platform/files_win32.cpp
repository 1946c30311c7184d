// Files and directories through the wide Windows API. Reparse points
// (symbolic links, junctions) are followed by the existence tests and never
// by removal.
#include "common/platform/files.hpp"

#include <windows.h>

#include <algorithm>

#include "common/base/path.hpp"
#include "common/base/strings.hpp"
#include "common/platform/temp.hpp"
#include "common/platform/win32_text.hpp"

namespace platform::files {
namespace {

constexpr auto style = base::PathStyle::windows;

bool is_not_found(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
         code == ERROR_INVALID_DRIVE || code == ERROR_BAD_NETPATH || code == ERROR_BAD_NET_NAME;
}

// "<what> <path>: <system message>" for an error code (the last error by
// default).
std::unexpected<base::Error> sys_error(std::string_view what, std::string_view path,
                                       DWORD code = GetLastError()) {
  return base::failf("{} {}: {}", what, path, win32::system_message(code));
}

// The attributes of the path itself; nullopt when nothing is there.
base::Result<std::optional<DWORD>> own_attributes(std::string_view path) {
  auto wide = VELQ_TRY(win32::wide_path(path));
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return attributes;
  const DWORD code = GetLastError();
  if (is_not_found(code)) return std::nullopt;
  return sys_error("cannot examine", path, code);
}

// The attributes of what the path leads to; nullopt when nothing is there
// (a dangling link included).
base::Result<std::optional<DWORD>> target_attributes(std::string_view path) {
  auto own = VELQ_TRY(own_attributes(path));
  if (!own || (*own & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return own;
  auto wide = VELQ_TRY(win32::wide_path(path));
  HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (is_not_found(code)) return std::nullopt;
    return sys_error("cannot examine", path, code);
  }
  BY_HANDLE_FILE_INFORMATION info;
  const BOOL ok = GetFileInformationByHandle(h, &info);
  const DWORD code = GetLastError();
  CloseHandle(h);
  if (!ok) return sys_error("cannot examine", path, code);
  return info.dwFileAttributes;
}

std::string child(std::string_view dir, std::string_view name) {
  return base::path::join(dir, name, style);
}

struct Entry {
  std::string name;
  DWORD attributes;  // of the entry itself, reparse points not followed
};

base::Result<std::vector<Entry>> entries(std::string_view dir) {
  auto pattern = VELQ_TRY(win32::wide_path(child(dir, "*")));
  WIN32_FIND_DATAW data;
  HANDLE find =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  std::vector<Entry> result;
  if (find == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    // A root directory has no "." entry: an empty one matches nothing.
    if (code == ERROR_FILE_NOT_FOUND) {
      auto attributes = VELQ_TRY(target_attributes(dir));
      if (attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return result;
      code = attributes ? ERROR_DIRECTORY : ERROR_PATH_NOT_FOUND;
    }
    return sys_error("cannot list directory", dir, code);
  }
  do {
    std::wstring_view name(data.cFileName);
    if (name == L"." || name == L"..") continue;
    result.push_back({win32::to_utf8(name), data.dwFileAttributes});
  } while (FindNextFileW(find, &data));
  const DWORD code = GetLastError();
  FindClose(find);
  if (code != ERROR_NO_MORE_FILES) return sys_error("cannot list directory", dir, code);
  return result;
}

// Deletes a file or an empty directory (or a reparse point of either kind),
// clearing the read-only attribute when that is what stands in the way.
base::Result<void> remove_one(std::string_view path, DWORD attributes) {
  auto wide = VELQ_TRY(win32::wide_path(path));
  const bool directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  auto attempt = [&] {
    return directory ? RemoveDirectoryW(wide.c_str()) : DeleteFileW(wide.c_str());
  };
  if (attempt()) return {};
  DWORD code = GetLastError();
  if (is_not_found(code)) return {};
  if (code == ERROR_ACCESS_DENIED && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
      SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
    if (attempt()) return {};
    code = GetLastError();
  }
  return sys_error(directory ? "cannot remove directory" : "cannot remove", path, code);
}

base::Result<void> remove_tree_with(std::string_view path, DWORD attributes) {
  const bool walk = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                    (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
  if (walk) {
    for (const Entry& e : VELQ_TRY(entries(path)))
      VELQ_CHECK(remove_tree_with(child(path, e.name), e.attributes));
  }
  return remove_one(path, attributes);
}

}  // namespace

base::Result<bool> exists(std::string_view path) {
  return VELQ_TRY(target_attributes(path)).has_value();
}

base::Result<bool> is_regular(std::string_view path) {
  auto attributes = VELQ_TRY(target_attributes(path));
  return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

base::Result<bool> is_directory(std::string_view path) {
  auto attributes = VELQ_TRY(target_attributes(path));
  return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

base::Result<bool> is_symlink(std::string_view path) {
  auto attributes = VELQ_TRY(own_attributes(path));
  return attributes && (*attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

base::Result<std::string> real_path(std::string_view path) {
  auto wide = VELQ_TRY(win32::wide_path(path));
  HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return sys_error("cannot resolve", path);
  const auto full = win32::sized_text([h](wchar_t* buffer, DWORD size) {
    return GetFinalPathNameByHandleW(h, buffer, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  });
  const DWORD code = GetLastError();
  CloseHandle(h);
  if (!full) return sys_error("cannot resolve", path, code);
  // The system's answer carries the long-path prefix: "\\?\C:\..." or
  // "\\?\UNC\server\share\...".
  std::string result = win32::to_utf8(*full);
  if (result.starts_with("\\\\?\\UNC\\"))
    result = "\\\\" + result.substr(8);
  else if (result.starts_with("\\\\?\\"))
    result = result.substr(4);
  return result;
}

// The mode has no Windows counterpart for a new file and is not used.
namespace detail {

base::Result<std::string> read_up_to(std::string_view path, std::size_t limit) {
  auto wide = VELQ_TRY(win32::wide_path(path));
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return sys_error("cannot read", path);
  std::string content;
  char buffer[65536];
  while (content.size() <= limit) {
    const DWORD want = static_cast<DWORD>(std::min(sizeof(buffer), limit - content.size() + 1));
    DWORD n = 0;
    if (!ReadFile(h, buffer, want, &n, nullptr)) {
      const DWORD code = GetLastError();
      CloseHandle(h);
      return sys_error("cannot read", path, code);
    }
    if (n == 0) break;
    content.append(buffer, n);
  }
  CloseHandle(h);
  return content;
}

}  // namespace detail

base::Result<void> write_atomic(std::string_view path, std::string_view content, unsigned) {
  auto target = VELQ_TRY(win32::wide_path(path));
  const std::string dir = base::path::parent(path, style);
  const std::string leaf = base::path::basename(path, style);
  if (leaf.empty()) return base::failf("cannot write {}: not a file path", path);

  // Beside the target, so that the rename stays on one volume.
  HANDLE h = INVALID_HANDLE_VALUE;
  const std::string tmp = VELQ_TRY(temp::detail::make_fresh(
      dir, "." + leaf + ".%s.tmp", "file",
      [&](const std::string& name) -> std::optional<temp::detail::Refusal> {
        h = CreateFileW(win32::to_wide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) return std::nullopt;
        const DWORD code = GetLastError();
        return temp::detail::Refusal{code == ERROR_FILE_EXISTS, win32::system_message(code)};
      }));
  const std::wstring wide_tmp = win32::to_wide(tmp);

  auto discard = [&](std::unexpected<base::Error> failure) -> base::Result<void> {
    DeleteFileW(wide_tmp.c_str());
    return failure;
  };
  while (!content.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(h, content.data(), chunk, &written, nullptr)) {
      const DWORD code = GetLastError();
      CloseHandle(h);
      return discard(sys_error("cannot write", tmp, code));
    }
    content.remove_prefix(written);
  }
  if (!CloseHandle(h)) return discard(sys_error("cannot write", tmp));
  if (!MoveFileExW(wide_tmp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
    return discard(sys_error("cannot replace", path));
  return {};
}

namespace detail {

base::Result<std::string> dir_form(std::string_view path) {
  VELQ_CHECK(win32::wide_path(path));
  return base::path::rem_empty_seg(path, style);
}

base::Result<Found> what_is_at(const std::string& dir, std::string_view) {
  auto attributes = VELQ_TRY(target_attributes(dir));
  if (!attributes) return Found::nothing;
  return (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Found::directory : Found::other;
}

// Windows directories take their access from the parent; the mode is not
// used.
base::Result<bool> make_one_dir(const std::string& dir, unsigned, std::string_view shown) {
  if (CreateDirectoryW(win32::to_wide(dir).c_str(), nullptr)) return true;
  const DWORD code = GetLastError();
  // Someone else made it meanwhile: what was asked for exists.
  if (code == ERROR_ALREADY_EXISTS && VELQ_TRY(is_directory(dir))) return false;
  return sys_error("cannot make directory", shown, code);
}

}  // namespace detail

base::Result<void> remove_tree(std::string_view path) {
  VELQ_CHECK(win32::wide_path(path));
  const std::string target = base::path::rem_empty_seg(path, style);
  if (base::path::basename(target, style).empty())
    return base::failf("cannot remove {}: refusing a root, '.' or '..'", path);
  auto attributes = VELQ_TRY(own_attributes(target));
  if (!attributes) return {};
  return remove_tree_with(target, *attributes);
}

base::Result<void> remove_file(std::string_view path) {
  auto attributes = VELQ_TRY(own_attributes(path));
  if (!attributes) return {};
  if ((*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      (*attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
    return base::failf("cannot remove {}: it is a directory", path);
  return remove_one(path, *attributes);
}

base::Result<Empty_dir_removal> remove_empty_dir(std::string_view path) {
  auto wide = VELQ_TRY(win32::wide_path(path));
  if (RemoveDirectoryW(wide.c_str())) return Empty_dir_removal::removed;
  const DWORD code = GetLastError();
  if (is_not_found(code)) return Empty_dir_removal::missing;
  if (code == ERROR_DIR_NOT_EMPTY) return Empty_dir_removal::not_empty;
  return sys_error("cannot remove directory", path, code);
}

// Windows keeps one read-only attribute for a file; it stands for the
// owner's write bit. Directories have no such meaning and are left alone.
base::Result<void> set_permissions(std::string_view path, unsigned mode) {
  auto attributes = VELQ_TRY(own_attributes(path));
  if (!attributes) return sys_error("cannot set the permissions of", path, ERROR_FILE_NOT_FOUND);
  if ((*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
  DWORD wanted = (mode & 0200) != 0 ? (*attributes & ~FILE_ATTRIBUTE_READONLY)
                                    : (*attributes | FILE_ATTRIBUTE_READONLY);
  if (wanted == *attributes) return {};
  if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
  if (!SetFileAttributesW(win32::to_wide(path).c_str(), wanted))
    return sys_error("cannot set the permissions of", path);
  return {};
}

// As the C runtime's stat reports them: readable by all, writable unless
// read-only, executable for directories and the extensions Windows runs.
base::Result<unsigned> permissions(std::string_view path) {
  auto attributes = VELQ_TRY(target_attributes(path));
  if (!attributes) return sys_error("cannot examine", path, ERROR_FILE_NOT_FOUND);
  unsigned mode = 0444;
  if ((*attributes & FILE_ATTRIBUTE_READONLY) == 0) mode |= 0222;
  bool executable = (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const std::string lower = base::ascii_lowercase(base::path::basename(path, style));
  for (std::string_view ext : {".exe", ".com", ".bat", ".cmd"})
    if (lower.ends_with(ext)) executable = true;
  if (executable) mode |= 0111;
  return mode;
}

base::Result<void> rename(std::string_view from, std::string_view to) {
  auto wide_from = VELQ_TRY(win32::wide_path(from));
  auto wide_to = VELQ_TRY(win32::wide_path(to));
  if (!MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_REPLACE_EXISTING))
    return base::failf("cannot rename {} to {}: {}", from, to,
                       win32::system_message(GetLastError()));
  return {};
}

base::Result<std::vector<std::string>> list_dir(std::string_view path) {
  std::vector<std::string> names;
  for (Entry& e : VELQ_TRY(entries(path))) names.push_back(std::move(e.name));
  std::sort(names.begin(), names.end());
  return names;
}

base::Result<std::string> current_dir() {
  auto dir = win32::sized_text(
      [](wchar_t* buffer, DWORD size) { return GetCurrentDirectoryW(size, buffer); });
  if (!dir)
    return base::failf("cannot read the current directory: {}",
                       win32::system_message(GetLastError()));
  return win32::to_utf8(*dir);
}

base::Result<void> set_current_dir(std::string_view path) {
  auto wide = VELQ_TRY(win32::wide_path(path));
  if (!SetCurrentDirectoryW(wide.c_str())) return sys_error("cannot change to directory", path);
  return {};
}

}  // namespace platform::files
