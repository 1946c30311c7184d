// Files and directories through the wide Windows API. Reparse points
// (symbolic links, junctions) are followed by the existence tests and never
// by removal.
#include "common/platform/files.hpp"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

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

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// The object at the path for `access`: with `itself`, the path's own entry
// (a reparse point is not followed), else what the path leads to.
HANDLE open_object(const std::wstring& wide, DWORD access, bool itself) {
  return CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | (itself ? FILE_FLAG_OPEN_REPARSE_POINT : 0),
                     nullptr);
}

// A path the system writes with the long-path prefix ("\\?\C:\...",
// "\\?\UNC\server\share\...") in its usual form.
std::string without_long_prefix(std::string path) {
  if (path.starts_with("\\\\?\\UNC\\")) return "\\\\" + path.substr(8);
  if (path.starts_with("\\\\?\\")) return path.substr(4);
  return path;
}

// The object's name in the system's own namespace, when that is a DOS path
// ("\??\C:\...", "\??\UNC\server\share\..."), in the usual form. wine
// answers GetFinalPathNameByHandleW for a path longer than MAX_PATH with
// ERROR_MORE_DATA whatever the buffer, yet names the object this way.
std::optional<std::string> dos_object_name(HANDLE h) {
  using Query = decltype(&NtQueryObject);
  static const auto query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
  if (query == nullptr) return std::nullopt;
  // The name and its text, which the system puts behind it.
  std::vector<ULONGLONG> buffer((sizeof(OBJECT_NAME_INFORMATION) + 65536) / sizeof(ULONGLONG));
  ULONG size = 0;
  if (query(h, ObjectNameInformation, buffer.data(),
            static_cast<ULONG>(buffer.size() * sizeof(ULONGLONG)), &size) < 0)
    return std::nullopt;
  const auto* info = reinterpret_cast<const OBJECT_NAME_INFORMATION*>(buffer.data());
  std::wstring_view name(info->Name.Buffer, info->Name.Length / sizeof(wchar_t));
  if (!name.starts_with(L"\\??\\")) return std::nullopt;
  name.remove_prefix(4);
  if (name.starts_with(L"UNC\\")) return "\\\\" + win32::to_utf8(name.substr(4));
  return win32::to_utf8(name);
}

// The absolute path of the object a handle holds, every link on the way
// resolved.
base::Result<std::string> final_path(HANDLE h, std::string_view shown) {
  const auto full = win32::sized_text([h](wchar_t* buffer, DWORD size) {
    return GetFinalPathNameByHandleW(h, buffer, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  });
  if (full) return without_long_prefix(win32::to_utf8(*full));
  const DWORD code = GetLastError();
  if (code == ERROR_MORE_DATA)
    if (auto name = dos_object_name(h)) return *name;
  return sys_error("cannot resolve", shown, code);
}

base::Result<std::string> full_path(std::string_view path) {
  auto wide = VELQ_TRY(win32::wide_path(path));
  const auto full = win32::sized_text([&wide](wchar_t* buffer, DWORD size) {
    return GetFullPathNameW(wide.c_str(), size, buffer, nullptr);
  });
  if (!full) return sys_error("cannot make absolute", path);
  return win32::to_utf8(*full);
}

// The entry's name as its directory holds it (its case, its long form).
base::Result<std::string> listed_name(std::string_view path) {
  auto wide = VELQ_TRY(win32::wide_path(path));
  WIN32_FIND_DATAW data;
  HANDLE find =
      FindFirstFileExW(wide.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return sys_error("cannot examine", path);
  FindClose(find);
  return win32::to_utf8(data.cFileName);
}

// File names compare as the file systems of Windows compare them: without
// regard to case.
bool same_path(std::string_view a, std::string_view b) {
  const std::wstring wa = win32::to_wide(a);
  const std::wstring wb = win32::to_wide(b);
  return CompareStringOrdinal(wa.data(), static_cast<int>(wa.size()), wb.data(),
                              static_cast<int>(wb.size()), TRUE) == CSTR_EQUAL;
}

// Whether an entry that the system shows as a plain file leads elsewhere:
// wine shows a Unix link to a file as that file, with no reparse point,
// and opens, changes and deletes that file through it. Such an entry
// resolves to another place than the one it stands in (its directory,
// resolved, and its own name).
base::Result<bool> leads_elsewhere(std::string_view path) {
  const std::string resolved = VELQ_TRY(real_path(path));
  const std::string full = VELQ_TRY(full_path(path));
  if (same_path(resolved, full)) return false;
  const std::string dir = VELQ_TRY(real_path(base::path::parent(full, style)));
  return !same_path(resolved, child(dir, VELQ_TRY(listed_name(full))));
}

// The attributes of the object a handle holds.
base::Result<DWORD> held_attributes(HANDLE h, std::string_view shown) {
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &info, sizeof(info)))
    return sys_error("cannot examine", shown);
  return info.FileAttributes;
}

// The link at the path itself, opened for `access`; nothing (an invalid
// handle) when nothing is there. An object that does not show itself as a
// reparse point although the link itself was asked for is what the link
// leads to (wine opens that for a Unix link): it is refused at once, so that
// nothing a link leads to is ever opened for its deletion.
base::Result<std::unique_ptr<Handle>> open_link_itself(const std::wstring& wide,
                                                       std::string_view path, DWORD access) {
  auto h = std::make_unique<Handle>(open_object(wide, access, true));
  if (!h->valid()) {
    const DWORD code = GetLastError();
    if (is_not_found(code)) return h;
    return sys_error("cannot open the link", path, code);
  }
  if ((VELQ_TRY(held_attributes(h->get(), path)) & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
    return base::failf(
        "cannot remove the symbolic link {} as a link: this system opens what the link leads "
        "to in its place (remove the link with the tools of the system it belongs to)",
        path);
  return h;
}

// Removes the link at the path, never what it leads to: the deletion goes
// through a handle that holds the link itself, checked before it is opened
// for deletion and again once it is.
base::Result<void> remove_link(std::string_view path) {
  auto wide = VELQ_TRY(win32::wide_path(path));
  if (!VELQ_TRY(open_link_itself(wide, path, FILE_READ_ATTRIBUTES))->valid()) return {};
  const auto link =
      VELQ_TRY(open_link_itself(wide, path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES));
  if (!link->valid()) return {};
  FILE_DISPOSITION_INFO disposition{TRUE};
  auto attempt = [&] {
    return SetFileInformationByHandle(link->get(), FileDispositionInfo, &disposition,
                                      sizeof(disposition));
  };
  if (attempt()) return {};
  DWORD code = GetLastError();
  FILE_BASIC_INFO basic{};
  if (code == ERROR_ACCESS_DENIED &&
      GetFileInformationByHandleEx(link->get(), FileBasicInfo, &basic, sizeof(basic)) &&
      (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    basic.FileAttributes &= ~FILE_ATTRIBUTE_READONLY;
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (SetFileInformationByHandle(link->get(), FileBasicInfo, &basic, sizeof(basic)) && attempt())
      return {};
    code = GetLastError();
  }
  return sys_error("cannot remove the link", path, code);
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

// A link of either kind goes as a link; a directory is emptied first.
base::Result<void> remove_tree_with(std::string_view path, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return remove_link(path);
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    for (const Entry& e : VELQ_TRY(entries(path)))
      VELQ_CHECK(remove_tree_with(child(path, e.name), e.attributes));
  } else if (VELQ_TRY(leads_elsewhere(path))) {
    return remove_link(path);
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
  if (!attributes) return false;
  if ((*attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return true;
  if ((*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  return leads_elsewhere(path);
}

base::Result<bool> entry_exists(std::string_view path) {
  return VELQ_TRY(own_attributes(path)).has_value();
}

base::Result<std::string> real_path(std::string_view path) {
  auto wide = VELQ_TRY(win32::wide_path(path));
  const Handle h(open_object(wide, 0, false));
  if (!h.valid()) return sys_error("cannot resolve", path);
  return final_path(h.get(), path);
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
  return remove_tree_with(path, *attributes);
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

base::Result<std::string> drive_current_dir(std::string_view drive) {
  if (drive.size() != 2 || drive[1] != ':')
    return base::failf("cannot read the current directory of {}: no drive", drive);
  return full_path(drive);
}

base::Result<void> set_current_dir(std::string_view path) {
  auto wide = VELQ_TRY(win32::wide_path(path));
  if (!SetCurrentDirectoryW(wide.c_str())) return sys_error("cannot change to directory", path);
  return {};
}

}  // namespace platform::files
