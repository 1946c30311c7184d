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

}  // namespace platform
