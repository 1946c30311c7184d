// cache-vsstudio.bat as the extraction writes it, run by the command
// processor with compiled stand-ins for where.exe and PowerShell first on
// PATH: which PowerShell it picks, the command line it hands over, and the
// exit code it ends with. Windows only (cmd.exe runs batch files).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/base/path.hpp"
#include "common/base/path_list.hpp"
#include "common/base/strings.hpp"
#include "common/platform/file_copy.hpp"
#include "common/platform/files.hpp"
#include "runtime/embedded/velq_runtimescripts.hpp"
#include "test_support.hpp"

namespace {

namespace path = base::path;

const bool on_windows = base::host_style == base::PathStyle::windows;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (auto& line : base::split(base::replace_all(text, "\r\n", "\n"), "\n")) lines.push_back(line);
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

void install_stand_in(const std::string& to) {
  ASSERT_TRUE(platform::files::make_dirs(path::parent(to)));
  ASSERT_TRUE(platform::file_copy::copy_streamed(VELQ_VSSTUDIO_STAND_IN, to, 0755, 1 << 20));
}

// A line of a batch file that runs `bat` with `args` (none holding '"' or
// '%'), each one between double quotes.
std::string batch_call(const std::string& bat, const std::vector<std::string>& args) {
  std::string line = "@\"" + bat + "\"";
  for (const auto& arg : args) line += " \"" + arg + "\"";
  return line + "\r\n";
}

struct Case {
  const char* name;
  // Programs to install below the test directory; where.exe is the
  // stand-in's when it is listed, wine's own (which finds nothing) otherwise.
  std::vector<std::string> programs;
  std::vector<std::string> broken;  // PowerShells that fail -NoLogo -Help
  const char* end;                  // VSSTUDIO_TEST_END
  int exit_code;
  // Expected record lines: a program (relative) and its arguments, "MAIN"
  // standing for the locator's whole command line.
  std::vector<std::pair<std::string, std::string>> calls;
};

TEST(CacheVsstudioBat, FindsPowerShellAndHandsTheArgumentsOver) {
  if (!on_windows) GTEST_SKIP() << "batch files run under the Windows command processor";

  const std::string help = "[-NoLogo] [-Help]";
  const Case cases[] = {
      {"no PowerShell", {"tools/where.exe"}, {}, "0", 1, {}},
      {"wine's where.exe finds nothing", {}, {}, "0", 1, {}},
      {"pwsh",
       {"tools/where.exe", "a/pwsh.exe"},
       {},
       "0",
       0,
       {{"a/pwsh.exe", help}, {"a/pwsh.exe", "MAIN"}}},
      {"the script's exit code",
       {"tools/where.exe", "a/pwsh.exe"},
       {},
       "7",
       7,
       {{"a/pwsh.exe", help}, {"a/pwsh.exe", "MAIN"}}},
      {"the last pwsh listed",
       {"tools/where.exe", "a/pwsh.exe", "b/pwsh.exe"},
       {},
       "0",
       0,
       {{"b/pwsh.exe", help}, {"b/pwsh.exe", "MAIN"}}},
      {"pwsh that does not work",
       {"tools/where.exe", "a/pwsh.exe", "c/powershell.exe"},
       {"a/pwsh.exe"},
       "3",
       3,
       {{"a/pwsh.exe", help}, {"c/powershell.exe", help}, {"c/powershell.exe", "MAIN"}}},
      {"no working PowerShell",
       {"tools/where.exe", "a/pwsh.exe", "c/powershell.exe"},
       {"a/pwsh.exe", "c/powershell.exe"},
       "0",
       1,
       {{"a/pwsh.exe", help}, {"c/powershell.exe", help}}},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir dir;
    // Parentheses and a space in the directory of the batch file.
    const std::string scripts = dir / "scripts (x86) dir";
    ASSERT_TRUE(velq_runtimescripts::extract_velq_scripts("2.1.1", scripts));
    const std::string bat = path::join(scripts, "cache-vsstudio.bat");

    std::vector<std::string> path_dirs;
    for (const auto& program : c.programs) {
      const std::string at = dir / program;
      install_stand_in(at);
      if (std::find(path_dirs.begin(), path_dirs.end(), path::parent(at)) == path_dirs.end())
        path_dirs.push_back(path::parent(at));
    }
    for (const auto& program : c.broken) test_support::write_file(dir / program + ".broken", "");
    path_dirs.push_back("C:\\windows\\system32");
    path_dirs.push_back("C:\\windows");

    // No argument holds a '%': wine's command processor expands the text
    // that %* puts into a line once more (Windows' does not), so "%CD%"
    // would reach PowerShell as the current directory here.
    const std::vector<std::string> args = {"-VelqPath", scripts,     "a&b",  "'",
                                           "$(x)",      "two words", "`x`;y"};
    const std::string driver = dir / "driver.bat";
    test_support::write_file(driver, batch_call(bat, args));

    base::EnvMap env = test_support::isolated_env(dir / "home");
    env.set("PATH", base::join_path_list(path_dirs));
    const std::string record = dir / "record.txt";
    env.set("VSSTUDIO_TEST_RECORD", record);
    env.set("VSSTUDIO_TEST_END", c.end);

    test_support::Run_options options;
    options.env = env;
    auto run = test_support::run_program({driver}, options);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;

    std::string main_args = "[-NoProfile] [-ExecutionPolicy] [Bypass] [-File] [" +
                            path::join(scripts, "cache-vsstudio.ps1") + "]";
    for (const auto& arg : args) main_args += " [" + arg + "]";
    std::vector<std::string> expected_calls;
    for (const auto& [program, call_args] : c.calls)
      expected_calls.push_back(dir / program + " " + (call_args == "MAIN" ? main_args : call_args));
    const bool recorded = *platform::files::exists(record);
    EXPECT_EQ(recorded ? lines_of(test_support::read_file(record)) : std::vector<std::string>{},
              expected_calls);

    if (c.exit_code == 1 && c.end == std::string("0")) {
      EXPECT_EQ(lines_of(run.out),
                (std::vector<std::string>{
                    "", "Neither 'pwsh.exe' nor 'powershell.exe' were found. Make sure you have",
                    "PowerShell installed.", ""}));
    }
  }
}

}  // namespace
