/*
 * Checks the quoting, splitting and batch-file functions as plain string transformations, with no
 * process started. Most tests walk a table of inputs and expected results, and a failure prints
 * the input it came from. Quoting and the C runtime's splitting are first pinned separately
 * against literal strings and then joined in a round trip, which alone would not show a mistake
 * that both directions share. The system's splitting has its own table because it treats program
 * names and doubled quotes differently.
 */
#include "common/platform/cmdline_quote.hpp"

#include <gtest/gtest.h>

namespace {

using platform::build_windows_command_line;
using platform::quote_windows_arg;
using platform::split_windows_command_line;
using Args = std::vector<std::string>;

TEST(CmdlineQuote, QuotesOnlyWhatNeedsIt) {
  struct Case {
    std::string arg;
    std::string quoted;
  };
  const Case cases[] = {
      {"abc", "abc"},
      {"", R"("")"},
      {"a b", R"("a b")"},
      {"a\tb", "\"a\tb\""},
      {"a\nb", "\"a\nb\""},
      {"a\vb", "\"a\vb\""},
      {R"(a"b)", R"("a\"b")"},
      // Backslashes are literal unless a quote follows.
      {R"(C:\dir\)", R"(C:\dir\)"},
      {R"(a\\b)", R"(a\\b)"},
      {R"(a\"b)", R"("a\\\"b")"},
      {R"(a\\"b)", R"("a\\\\\"b")"},
      // Before the closing quote they are doubled.
      {R"(C:\Program Files\)", R"("C:\Program Files\\")"},
      {R"(a b\\)", R"("a b\\\\")"},
      {R"(C:\Program Files\x)", R"("C:\Program Files\x")"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_windows_arg(c.arg), c.quoted) << c.arg;
}

// In p a\\"b c" the two backslashes before the quote give one, and the quote itself still opens
// quoting, so the blank stays in the word: a\b c. An odd count makes the quote literal instead, as
// in a\"b.
TEST(CmdlineQuote, SplitsAsTheCRuntime) {
  struct Case {
    std::string line;
    Args argv;
  };
  const Case cases[] = {
      {"", {}},
      {"prog a b", {"prog", "a", "b"}},
      {"prog   a\t\tb  ", {"prog", "a", "b"}},
      {R"("C:\Program Files\x.exe" a)", {R"(C:\Program Files\x.exe)", "a"}},
      // The program name keeps its backslashes, even before a quote.
      {R"(C:\dir\prog.exe a)", {R"(C:\dir\prog.exe)", "a"}},
      {R"(p "a b" c)", {"p", "a b", "c"}},
      {R"(p a\\b)", {"p", R"(a\\b)"}},
      {R"(p a\"b)", {"p", R"(a"b)"}},
      {R"(p a\\\"b)", {"p", R"(a\"b)"}},
      {R"(p "a\\" b)", {"p", R"(a\)", "b"}},
      {R"(p a\\"b c")", {"p", R"(a\b c)"}},
      {R"(p "")", {"p", ""}},
      {R"(p "a""b")", {"p", R"(a"b)"}},
      {R"(p ab"c d"e)", {"p", "abc de"}},
      {R"(p "unterminated x)", {"p", "unterminated x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_windows_command_line(c.line), c.argv) << c.line;
}

// A line that starts with a blank has an empty program name, because the name ends at the first
// blank. In """a b""" the third quote yields a literal one and leaves quoting off, so the blank
// splits the words. In """" x the fourth quote opens quoting again, and the blank and x join the
// word.
TEST(CmdlineQuote, SplitsAProcessCommandLineAsTheSystem) {
  struct Case {
    std::string line;
    Args argv;
  };
  const Case cases[] = {
      {"", {}},
      {"prog a b  ", {"prog", "a", "b"}},
      {" a b", {"", "a", "b"}},
      {R"("C:\Program Files\x.exe" a)", {R"(C:\Program Files\x.exe)", "a"}},
      // The program name ends at the next quote, backslashes and all, and
      // what follows it directly is the next word.
      {R"("C:\dir\"x a)", {R"(C:\dir\)", "x", "a"}},
      {R"(C:\a"b c)", {R"(C:\a"b)", "c"}},
      {R"(p "a b" c)", {"p", "a b", "c"}},
      {R"(p a\"b a\\"b c" "a\\" x)", {"p", R"(a"b)", R"(a\b c)", R"(a\)", "x"}},
      {R"(p a\\\""b c")", {"p", R"(a\"b c)"}},
      {R"(p "" "unterminated x)", {"p", "", "unterminated x"}},
      // "" inside quotes is a literal quote and ends the quoting.
      {R"(p "a""b")", {"p", R"(a"b)"}},
      {R"(p "a"" b")", {"p", R"(a")", "b"}},
      // Three quotes in a row are one literal quote.
      {R"(p """a b""")", {"p", R"("a)", R"(b")"}},
      {R"(p """" x)", {"p", R"(" x)"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::split_process_command_line(c.line), c.argv) << c.line;
}

TEST(CmdlineQuote, SplitUndoesBuild) {
  const Args cases[] = {
      {"prog"},
      {"prog", ""},
      {"prog", "a b", "", "c"},
      {"prog", R"(C:\Program Files\)", R"(\\server\share\)"},
      {"prog", R"(say "hi")", R"(a\"b)", R"(\")", R"(\\)"},
      {"prog", "tab\there", "line\nfeed", "v\vt"},
      {"prog", R"(-DX="1 2")", "%PATH%", "a&b|c"},
  };
  for (const auto& argv : cases) {
    std::string line = build_windows_command_line(argv);
    EXPECT_EQ(split_windows_command_line(line), argv) << line;
  }
}

TEST(CmdlineQuote, BatchFilesRunThroughTheCommandProcessorWithQuotedPaths) {
  struct Case {
    std::string batch;
    Args args;
    const char* line;  // nullptr: refused
  };
  const std::string cmd = R"(C:\windows\system32\cmd.exe)";
  // The quote that ends this prefix pairs with the one the loop appends after the row's text; /s
  // makes cmd.exe strip just that outer pair. The processor's path stands unquoted because it
  // holds no blank.
  const std::string head = cmd + " /d /v:off /s /c \"";
  const Case cases[] = {
      // The path is quoted even without a blank: "&" would end the command.
      {R"(C:\R&D\build.bat)", {}, R"("C:\R&D\build.bat")"},
      {R"(C:\T^x (1)\go.cmd)", {"plain", "two words"}, R"("C:\T^x (1)\go.cmd" plain "two words")"},
      {R"(C:\t\b.bat)",
       {"", "a,b;c=d", "a&b", "x|y", "<in", ">out", "a^b", R"(C:\dir\)"},
       R"("C:\t\b.bat" "" "a,b;c=d" "a&b" "x|y" "<in" ">out" "a^b" C:\dir\)"},
      {R"(C:\t\b.bat)",
       {"-VelqPath", R"(C:\Temp\R&D\scripts)"},
       R"("C:\t\b.bat" -VelqPath "C:\Temp\R&D\scripts")"},
      {R"(C:\100%\b.bat)", {}, nullptr},
      {R"(C:\a"b\b.bat)", {}, nullptr},
      {"C:\\a\nb\\b.bat", {}, nullptr},
      {R"(C:\t\b.bat.)", {}, nullptr},
      {R"(C:\t\b.bat )", {}, nullptr},
      {R"(C:\t\b.bat)", {"%PATH%"}, nullptr},
      {R"(C:\t\b.bat)", {R"(say "hi")"}, nullptr},
      {R"(C:\t\b.bat)", {"line\r\nfeed"}, nullptr},
  };
  for (const auto& c : cases) {
    const auto line = platform::batch_command_line(cmd, c.batch, c.args);
    if (c.line) {
      ASSERT_TRUE(line) << c.batch << ": " << line.error().message;
      EXPECT_EQ(*line, head + c.line + "\"") << c.batch;
    } else {
      // The message reads *line only when the expectation fails, which is exactly when there is a
      // value to read.
      EXPECT_FALSE(line) << c.batch << " gave " << *line;
    }
  }
}

// Trailing dots and spaces are dropped one by one in any mix, so "b.cmd. ." shrinks to "b.cmd"
// before its ending is compared.
TEST(CmdlineQuote, BatchFileNames) {
  for (const char* name : {"a.bat", "A.BAT", "x.Cmd", "b.bat.", "b.bat ", "b.cmd. ."})
    EXPECT_TRUE(platform::is_batch_file_name(name)) << name;
  for (const char* name : {"a.exe", "bat", "a.batx", "a.bat.exe", ""})
    EXPECT_FALSE(platform::is_batch_file_name(name)) << name;
}

}  // namespace
