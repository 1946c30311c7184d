// The wide command line, split as the system splits it, in UTF-8. The
// narrow argv of the C runtime went through the ANSI code page and may have
// lost characters, so it is only a fallback.
#include "common/platform/args.hpp"

#include <windows.h>

#include <shellapi.h>

#include "common/platform/win32_text.hpp"

namespace platform {

std::vector<std::string> program_args(int argc, char** argv) {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide != nullptr) {
    args.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) args.push_back(win32::to_utf8(wide[i]));
    LocalFree(wide);
    return args;
  }
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

std::optional<std::string> executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::nullopt;
    // A name that fills the buffer was cut short: the call does not say how
    // much room it needs.
    if (n < buffer.size()) {
      buffer.resize(n);
      return win32::to_utf8(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace platform
