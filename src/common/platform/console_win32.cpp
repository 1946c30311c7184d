// The console output code page switched to UTF-8 on Windows 10 and later
// (older consoles render code page 65001 badly), restored at exit.
#include "common/platform/console.hpp"

#include <windows.h>

#include <cstdlib>

namespace platform::console {
namespace {

UINT saved_output_cp = 0;

void restore_output_cp() {
  if (saved_output_cp != 0) SetConsoleOutputCP(saved_output_cp);
}

// GetVersionEx lies to programs without a compatibility manifest; the
// kernel's own RtlGetVersion does not.
bool is_windows_10_or_later() {
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return false;
  auto rtl_get_version = reinterpret_cast<RtlGetVersionFn>(
      reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
  if (rtl_get_version == nullptr) return false;
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (rtl_get_version(&info) != 0) return false;
  return info.dwMajorVersion >= 10;
}

}  // namespace

void use_utf8_output() {
  static const bool done = [] {
    if (!is_windows_10_or_later()) return true;
    const UINT current = GetConsoleOutputCP();
    // 0: no console attached, nothing to switch.
    if (current == 0 || current == CP_UTF8) return true;
    if (!SetConsoleOutputCP(CP_UTF8)) return true;
    saved_output_cp = current;
    std::atexit(restore_output_cp);
    return true;
  }();
  (void)done;
}

}  // namespace platform::console
