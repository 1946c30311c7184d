/*
 * Exercises the cache steps one by one on literal data: key, entry path, filtering, printing and
 * reading back, environment changes and script text. No compiler is detected here; Pair_list
 * values and strings stand for the detection output. The path style is passed in where the
 * function takes one, so Windows results can be checked on a POSIX host. Two tests need a
 * temporary directory: the one for the size bound and the one that runs the generated script in a
 * real dash.
 */
#include "launcher/compiler_cache.hpp"

#include <gtest/gtest.h>

#include "common/base/path.hpp"
#include "common/platform/exe_lookup.hpp"
#include "common/platform/files.hpp"
#include "common/platform/process.hpp"
#include "test_support.hpp"

namespace with_velq {
namespace {

using base::PathStyle;

TEST(CompilerCache, KeyIsTheDigestOfTheConcatenation) {
  // SHA-256("abc"), however the text is cut into key items.
  const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  EXPECT_EQ(cache_key({"abc"}), abc);
  // The items are joined without a separator, so an empty item adds nothing and the cuts leave no
  // trace: "a", "" and "bc" digest the same three bytes as "abc".
  EXPECT_EQ(cache_key({"a", "", "bc"}), abc);
  // The two lists differ in one item only, which must be enough to keep the two situations in
  // separate entries.
  EXPECT_NE(cache_key({"C:\\x", "", "", "", "", "windows_x86_64", "2.1.1"}),
            cache_key({"C:\\x", "", "", "", "", "windows_arm64", "2.1.1"}));
}

TEST(CompilerCache, EntryLivesUnderTheSwitchPrefix) {
  EXPECT_EQ(cache_entry_path(R"(C:\o\playground)", "ab12", PathStyle::windows),
            R"(C:\o\playground\.velq\compiler-cache\ab12.sexp)");
  // The prefix already ends in a separator here, and the path must not get a second one.
  EXPECT_EQ(cache_entry_path("/o/sw/", "ab12", PathStyle::posix),
            "/o/sw/.velq/compiler-cache/ab12.sexp");
}

TEST(CompilerCache, RetainsTheCompilerNamesInTheirOwnOrder) {
  // CC, VSCMD_VER and PATH are not retained names and drop out, as does lib, since names are
  // compared with their case. The second LIB loses to the first. PATH_COMPILER comes late in this
  // list but first in the result, because the order is that of the retained names.
  const Pair_list detected = {
      {"CC", "cl"},
      {"LIB", "first"},
      {"VSCMD_VER", "17"},
      {"PATH", "C:\\all"},
      {"MSVS_PREFERENCE", "VS17"},
      {"INCLUDE", "inc"},
      {"LIB", "second"},
      {"PATH_COMPILER", "C:\\VC\\bin"},
      {"lib", "other case"},
  };
  const Pair_list kept = {
      {"PATH_COMPILER", "C:\\VC\\bin"},
      {"INCLUDE", "inc"},
      {"LIB", "first"},
      {"MSVS_PREFERENCE", "VS17"},
  };
  EXPECT_EQ(retain(detected), kept);
  EXPECT_EQ(retain({{"CC", "clang"}, {"CFLAGS", "-O2"}}), Pair_list{});
  // The reasoning behind max_cache_entry_bytes counts on this number; a longer name list means
  // checking that bound again.
  EXPECT_EQ(retained_names().size(), 32u);
}

TEST(CompilerCache, WrittenEntriesReadBackUnchanged) {
  // In turn: no pairs at all; backslashes, spaces and an empty value; characters that mean
  // something to an S-expression reader, with a line feed and a tab; and UTF-8 text beyond ASCII.
  // A value that printed without proper quoting would read back changed or fail.
  const Pair_list lists[] = {
      {},
      {{"PATH_COMPILER", R"(C:\Program Files\VC\bin;C:\Kits\bin)"}, {"INCLUDE", ""}},
      {{"LIB", "a \"quoted\" (value); #| odd |#"}, {"VCToolsVersion", "line\nbreak\ttab"}},
      {{"WindowsSdkDir", "caf\xc3\xa9"}},
  };
  for (const auto& pairs : lists) {
    const std::string text = print_pair_list(pairs);
    SCOPED_TRACE(text);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(read_pair_list(text, "entry.sexp"), pairs);
  }
  // One backslash in the value becomes two in the file; the four here are those two, escaped once
  // more for C++.
  EXPECT_EQ(print_pair_list({{"LIB", R"(C:\x)"}}), "((LIB \"C:\\\\x\"))\n");
}

TEST(CompilerCache, ReadsTheShellLibraryForm) {
  // Unlike the launcher's own output, this text spreads over several lines and has no final line
  // feed, so the reader must not depend on layout.
  const std::string text =
      "(\n  (\"PATH_COMPILER\" \"C:\\\\VC\\\\bin\")\n  (\"LIB\" \"a\\\"b\")\n)";
  const Pair_list pairs = {{"PATH_COMPILER", R"(C:\VC\bin)"}, {"LIB", "a\"b"}};
  EXPECT_EQ(read_pair_list(text, "d.sexp"), pairs);
  // Comments may stand around the list, and atoms may be bare as well as quoted.
  EXPECT_EQ(read_pair_list("; comment\n((A b)) #| block |#", "d.sexp"), (Pair_list{{"A", "b"}}));
}

TEST(CompilerCache, MalformedPairListsNameTheFile) {
  // In turn: no expression, an atom in place of the list, a pair of three atoms, a pair of one, a
  // list as value, an empty pair, two expressions, an unclosed list and an unclosed string.
  const char* texts[] = {"",          "PATH",  "((A b c))",       "((A))",
                         "((A (b)))", "(() )", "((A b)) ((C d))", "((A b)",
                         "((\"A b))"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    auto r = read_pair_list(text, "/c/.velq/compiler-cache/k.sexp");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message.starts_with("/c/.velq/compiler-cache/k.sexp: "))
        << r.error().message;
  }
}

TEST(CompilerCache, EntryLargerThanTheBoundIsRefusedNamingTheFile) {
  test_support::TempDir dir;
  const std::string entry = dir / "k.sexp";
  const std::string text = print_pair_list({{"INCLUDE", std::string(200, 'i')}});
  test_support::write_file(entry, text);
  // The bound is inclusive: a file of exactly max_bytes is read, and one byte less as the bound
  // refuses the same file.
  auto whole = read_cache_entry(entry, text.size());
  ASSERT_TRUE(whole) << whole.error().message;
  EXPECT_EQ(*whole, (Pair_list{{"INCLUDE", std::string(200, 'i')}}));
  auto refused = read_cache_entry(entry, text.size() - 1);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.starts_with(entry + ": ")) << refused.error().message;
  EXPECT_NE(refused.error().message.find("larger than"), std::string::npos);
  // Far above the largest entry the launcher can write: every retained name
  // with a value of the longest a Windows variable holds, in characters that
  // take three bytes, each written as an escape.
  std::string longest;
  // One value is 32767 times 3, or 98301 bytes, before escaping.
  for (int i = 0; i < 32767; ++i) longest += "\u20ac";
  Pair_list largest;
  for (auto name : retained_names()) largest.emplace_back(name, longest);
  // The bound is 33554432 bytes, so the largest printed entry has to stay below 16777216 to leave
  // a factor of two.
  EXPECT_GT(max_cache_entry_bytes, 2 * print_pair_list(largest).size());
}

TEST(CompilerCache, AppliesPairsInOrder) {
  struct Case {
    const char* name;
    Pair_list pairs;
    std::vector<Env_change> changes;
  };
  // Every case is applied on top of the same earlier path, C:\old. A plain PATH pair replaces the
  // variable outright and so loses C:\old. An empty PATH_COMPILER differs from other empty values:
  // it sets PATH to the earlier path instead of removing it, without a leading semicolon.
  const Case cases[] = {
      {"PATH_COMPILER goes in front of the earlier PATH",
       {{"PATH_COMPILER", R"(C:\VC)"}, {"LIB", "l"}},
       {{"PATH", R"(C:\VC;C:\old)"}, {"LIB", "l"}}},
      {"only PATH_COMPILER is special", {{"PATH", "x"}}, {{"PATH", "x"}}},
      {"each PATH_COMPILER starts from the earlier PATH",
       {{"PATH_COMPILER", "a"}, {"PATH_COMPILER", "b"}},
       {{"PATH", R"(a;C:\old)"}, {"PATH", R"(b;C:\old)"}}},
      {"an empty value removes", {{"INCLUDE", ""}}, {{"INCLUDE", std::nullopt}}},
      {"an empty PATH_COMPILER adds no empty entry",
       {{"PATH_COMPILER", ""}},
       {{"PATH", R"(C:\old)"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(do_set_changes(c.pairs, R"(C:\old)", PathStyle::windows), c.changes);
  }
}

TEST(CompilerCache, DoSetChangesTheEnvironment) {
  // The map has the Windows style and do_set takes no style, so on a POSIX host the semicolons
  // expected below depend on the environment's style, not the host's.
  Map_env env({{"PATH", "pruned"}, {"INCLUDE", "old"}}, PathStyle::windows);
  ASSERT_TRUE(do_set(env, {{"PATH_COMPILER", R"(C:\VC)"}, {"INCLUDE", ""}, {"LIB", "l"}},
                     R"(C:\VS\Common7\IDE;C:\old)"));
  // The value "pruned" is gone: PATH is built from the earlier path passed in, not from what the
  // environment holds at the time.
  EXPECT_EQ(env.get("PATH"), R"(C:\VC;C:\VS\Common7\IDE;C:\old)");
  EXPECT_FALSE(env.get("INCLUDE"));
  EXPECT_EQ(env.get("LIB"), "l");
}

TEST(CompilerCache, DetectionScriptEndsWithTheCall) {
  // One line feed comes from the library text and two are added, which makes three. Backslashes
  // stay single, as a POSIX shell leaves them alone within single quotes.
  EXPECT_EQ(detection_script("lib\n", R"(C:\T\d.sexp)"),
            "lib\n\n\nautodetect_compiler --sexp 'C:\\T\\d.sexp'");
  // A single quote can't be escaped inside single quotes, so the word is closed, an escaped quote
  // is added and the word is opened again.
  EXPECT_EQ(shell_quote("it's"), R"('it'\''s')");
}

// The output path reaches the shell as one word, whatever it holds.
TEST(CompilerCache, DetectionScriptQuotesTheOutputPathForTheShell) {
  if (base::host_style == PathStyle::windows) GTEST_SKIP() << "needs a POSIX dash";
  auto dash = platform::find_executable("dash");
  if (!dash) GTEST_SKIP() << "dash is not installed";
  test_support::TempDir dir;
  const std::string record = dir / "record";
  // A stub takes the place of the real library and records its first two arguments with a bar
  // between them. If the path were split or expanded, the record would show it.
  const std::string library =
      "autodetect_compiler() { printf '%s|%s' \"$1\" \"$2\" > '" + record + "'; }\n";
  // Nothing is created at these paths, since the stub only records them. They hold a quote and a
  // space, both forms of command substitution, a semicolon, a double quote and a backslash.
  const std::string paths[] = {
      "/tmp/it's here/d.sexp",
      "/tmp/$(touch pwned)/`id`;x/d.sexp",
      "/tmp/a\"b\\c/d.sexp",
  };
  for (const auto& p : paths) {
    SCOPED_TRACE(p);
    const std::string script = dir / "d.sh";
    test_support::write_file(script, detection_script(library, p));
    test_support::Run_options options;
    // A substitution that ran would create its file in the working directory, which is where the
    // last check looks for it.
    options.cwd = dir.path();
    auto run = test_support::run_program({*dash, script}, options);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(test_support::read_file(record), "--sexp|" + p);
  }
  EXPECT_EQ(platform::files::exists(dir / "pwned"), false);
}

}  // namespace
}  // namespace with_velq
