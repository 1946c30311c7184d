// The console output code page: UTF-8 while a program runs on Windows 10 and
// later, the old one again once it has exited.
#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include "common/platform/process.hpp"

namespace {

#ifdef _WIN32
bool is_windows_10_or_later() {
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  auto rtl_get_version = reinterpret_cast<RtlGetVersionFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  return rtl_get_version != nullptr && rtl_get_version(&info) == 0 && info.dwMajorVersion >= 10;
}
#endif

TEST(ConsoleWin32, Utf8OutputForTheLifeOfTheProcess) {
#ifdef _WIN32
  if (GetConsoleOutputCP() == 0 && !AllocConsole())
    GTEST_SKIP() << "no console to be had here (wine without a display has none)";
  const UINT own = GetConsoleOutputCP();
  // A code page that is surely not UTF-8 already, so that a switch shows.
  ASSERT_TRUE(SetConsoleOutputCP(437));
  platform::process::Options options;
  options.capture_stdout = true;
  auto run = platform::process::run({VELQ_TEST_CHILD, "console-cp"}, options);
  const UINT after = GetConsoleOutputCP();
  SetConsoleOutputCP(own);

  ASSERT_EQ(platform::process::exit_code_of(run.outcome), 0);
  const std::string expected = is_windows_10_or_later() ? "437\r\n65001\r\n" : "437\r\n437\r\n";
  EXPECT_EQ(run.output, expected);
  EXPECT_EQ(after, 437u) << "restored when the child exited";
#else
  GTEST_SKIP() << "POSIX terminals have no code page";
#endif
}

}  // namespace
