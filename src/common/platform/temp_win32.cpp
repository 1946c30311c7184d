// Temporary files and directories in the directory that TEMP named when the
// program started. Directories get no ACL of their own: they inherit the
// parent's, which for the user's TEMP is private to the user.
//
// The random part of a name comes from the C runtime's rand_s (the system's
// generator) rather than CNG: bcrypt.dll is costly to load under wine, and a
// program that imports it pays for that at every start.
#define _CRT_RAND_S  // declares rand_s; before any header includes stdlib.h
#include "common/platform/temp.hpp"

#include <windows.h>

#include <cstdlib>

#include "common/base/path.hpp"
#include "common/platform/cleanup.hpp"
#include "common/platform/env.hpp"
#include "common/platform/files.hpp"
#include "common/platform/win32_text.hpp"

namespace platform::temp {
namespace {

// A name collision is rare; after this many the directory is likely
// unusable for another reason.
constexpr int max_attempts = 100;

// TEMP is read once, while the program starts, so that a later change of
// the environment (for a child) does not move the program's own files.
const std::optional<std::string>& temp_at_start() {
  static const std::optional<std::string> value = env::get("TEMP");
  return value;
}
[[maybe_unused]] const bool read_at_startup = (temp_at_start(), true);

base::Result<std::string> checked_pattern(std::string_view pattern) {
  if (pattern.empty() ||
      pattern.find_first_of(std::string_view("\0/\\:", 4)) != std::string_view::npos)
    return base::failf("invalid temporary name pattern {:?}", pattern);
  return std::string(pattern);
}

// Tries fresh names until `create` fails for another reason than an
// existing name.
template <class Create>
base::Result<std::string> create_unique(std::string_view pattern,
                                        std::optional<std::string_view> dir, std::string_view what,
                                        Create create) {
  auto pat = VELQ_TRY(checked_pattern(pattern));
  const std::string in = dir ? std::string(*dir) : default_dir();
  VELQ_CHECK(win32::wide_path(in));
  const bool fixed_name = pat.find("%s") == std::string::npos;
  std::string path;
  DWORD code = ERROR_SUCCESS;
  for (int attempt = 0; attempt < max_attempts; ++attempt) {
    path = base::path::join(in, fill_pattern(pat), base::PathStyle::windows);
    if (create(win32::to_wide(path))) return path;
    code = GetLastError();
    if ((code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS) || fixed_name) break;
  }
  return base::failf("cannot create temporary {} {}: {}", what, path, win32::system_message(code));
}

}  // namespace

std::string default_dir() {
  if (const auto& temp = temp_at_start(); temp && !temp->empty()) return *temp;
  if (auto cwd = files::current_dir()) return *cwd;
  return ".";
}

std::string fill_pattern(std::string_view pattern) {
  const auto at = pattern.find("%s");
  if (at == std::string_view::npos) return std::string(pattern);
  // Not a secret, only unlikely to collide: without the generator, the
  // clock and the process id.
  unsigned int random = 0;
  const ULONGLONG mix =
      rand_s(&random) == 0
          ? random
          : GetTickCount64() ^ (static_cast<ULONGLONG>(GetCurrentProcessId()) << 12);
  unsigned char bytes[3] = {};
  for (unsigned i = 0; i < sizeof(bytes); ++i)
    bytes[i] = static_cast<unsigned char>(mix >> (8 * i));
  static constexpr char digits[] = "0123456789abcdef";
  std::string out(pattern.substr(0, at));
  for (unsigned char b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0xf]);
  }
  out += pattern.substr(at + 2);
  return out;
}

base::Result<std::string> make_dir(std::string_view pattern, std::optional<std::string_view> dir,
                                   bool remove_at_exit) {
  auto path = VELQ_TRY(create_unique(pattern, dir, "directory", [](const std::wstring& p) {
    return CreateDirectoryW(p.c_str(), nullptr) != 0;
  }));
  if (remove_at_exit) cleanup::remove_at_exit(path);
  return path;
}

base::Result<std::string> make_file(std::string_view pattern, std::optional<std::string_view> dir,
                                    bool remove_at_exit) {
  auto path = VELQ_TRY(create_unique(pattern, dir, "file", [](const std::wstring& p) {
    HANDLE h = CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
  }));
  if (remove_at_exit) cleanup::remove_at_exit(path);
  return path;
}

}  // namespace platform::temp
