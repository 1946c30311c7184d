// The wide command line, split as the system splits it, in UTF-8. The
// narrow argv of the C runtime went through the ANSI code page and may have
// lost characters, so it is only a fallback.
//
// The splitting is our own rather than CommandLineToArgvW: that function
// lives in shell32, whose load at start-up (with user32, gdi32 and their
// kin) costs more than the rest of a launcher's start put together.
#include "common/platform/args.hpp"

#include <windows.h>

#include "common/platform/cmdline_quote.hpp"
#include "common/platform/win32_text.hpp"

namespace platform {

std::vector<std::string> program_args(int argc, char** argv) {
  const wchar_t* line = GetCommandLineW();
  if (line != nullptr && *line != L'\0') return split_process_command_line(win32::to_utf8(line));
  // An empty command line stands for the program's own path, as the
  // system reads it.
  if (auto self = executable_path()) return {*self};
  std::vector<std::string> args;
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
