// The program's own splitting of its command line against the system's
// CommandLineToArgvW, on the lines that tell splitting rules apart: runs of
// blanks, backslashes and double quotes, at the start and elsewhere.
#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>
#endif

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/platform/cmdline_quote.hpp"

namespace {

#ifdef _WIN32
std::vector<std::string> system_split(const std::string& line) {
  std::vector<std::string> args;
  int count = 0;
  const std::wstring wide(line.begin(), line.end());
  wchar_t** words = CommandLineToArgvW(wide.c_str(), &count);
  if (words == nullptr) return {"(CommandLineToArgvW failed)"};
  for (int i = 0; i < count; ++i) {
    const std::wstring word = words[i];
    args.emplace_back(word.begin(), word.end());
  }
  LocalFree(words);
  return args;
}
#endif

TEST(ArgsWin32, SplitsLikeTheSystem) {
#ifdef _WIN32
  // Lines of up to 12 characters over an alphabet that holds every character
  // the rules treat apart; ASCII only, so that the wide copy is plain.
  constexpr std::string_view alphabet = "a \t\"\\";
  std::mt19937 random(20240611);
  std::uniform_int_distribution<std::size_t> length(1, 12), pick(0, alphabet.size() - 1);
  for (int n = 0; n < 50000; ++n) {
    std::string line;
    for (std::size_t i = length(random); i > 0; --i) line.push_back(alphabet[pick(random)]);
    ASSERT_EQ(platform::split_process_command_line(line), system_split(line)) << "[" << line << "]";
  }
#else
  GTEST_SKIP() << "the system's splitting is Windows's";
#endif
}

}  // namespace
