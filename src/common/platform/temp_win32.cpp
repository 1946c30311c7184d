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
#include "common/platform/env.hpp"
#include "common/platform/files.hpp"
#include "common/platform/win32_text.hpp"

namespace platform::temp {
namespace {

// TEMP is read once, while the program starts, so that a later change of
// the environment (for a child) does not move the program's own files.
const std::optional<std::string>& temp_at_start() {
  static const std::optional<std::string> value = env::get("TEMP");
  return value;
}
[[maybe_unused]] const bool read_at_startup = (temp_at_start(), true);

}  // namespace

std::string default_dir() {
  if (const auto& temp = temp_at_start(); temp && !temp->empty()) return *temp;
  if (auto cwd = files::current_dir()) return *cwd;
  return ".";
}

namespace detail {

std::array<unsigned char, 3> random_bytes() {
  // Not a secret, only unlikely to collide: without the generator, the
  // clock and the process id.
  unsigned int random = 0;
  const ULONGLONG mix =
      rand_s(&random) == 0
          ? random
          : GetTickCount64() ^ (static_cast<ULONGLONG>(GetCurrentProcessId()) << 12);
  std::array<unsigned char, 3> bytes{};
  for (unsigned i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(mix >> (8 * i));
  return bytes;
}

namespace {

std::optional<Refusal> last_refusal() {
  const DWORD code = GetLastError();
  return Refusal{code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS,
                 win32::system_message(code)};
}

}  // namespace

std::optional<Refusal> make_private_dir(const std::string& path) {
  if (!CreateDirectoryW(win32::to_wide(path).c_str(), nullptr)) return last_refusal();
  return std::nullopt;
}

std::optional<Refusal> make_private_file(const std::string& path) {
  HANDLE h = CreateFileW(win32::to_wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_refusal();
  CloseHandle(h);
  return std::nullopt;
}

base::Result<void> check_dir(std::string_view dir) {
  VELQ_CHECK(win32::wide_path(dir));
  return {};
}

}  // namespace detail

}  // namespace platform::temp
