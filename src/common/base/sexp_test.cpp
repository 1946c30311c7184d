#include "common/base/sexp.hpp"

#include <gtest/gtest.h>

namespace base {
namespace {

Sexp A(std::string text) { return Sexp::atom(std::move(text)); }
Sexp L(Sexp::List items = {}) { return Sexp::list(std::move(items)); }

struct Read_case {
  const char* name;
  std::string_view text;
  std::vector<Sexp> expected;
};

const Read_case kReadCases[] = {
    {"BareAtoms", "abc  d-e.f\t1", {A("abc"), A("d-e.f"), A("1")}},
    {"Lists", "(a (b c) ())", {L({A("a"), L({A("b"), A("c")}), L()})}},
    {"AllBlanksSeparate", "a\tb\nc\r\nd\fe", {A("a"), A("b"), A("c"), A("d"), A("e")}},
    {"BareAtomStopsAtParensQuotesAndSemicolons",
     "a(b)c\"d\"e;f\ng",
     {A("a"), L({A("b")}), A("c"), A("d"), A("e"), A("g")}},
    {"HashAndBarAloneAreAtoms", "# | a#b a|b #a", {A("#"), A("|"), A("a#b"), A("a|b"), A("#a")}},
    {"QuotedAtomEscapes", R"("q\"b\\n\nt\tr\rb\b'\' \ ")", {A("q\"b\\n\nt\tr\rb\b''  ")}},
    {"DecimalAndHexEscapes",
     R"("\065\000\255\x41\xfF")",
     {A(std::string("A\0\xff"
                    "A\xff",
                    5))}},
    {"UnknownEscapesAreKept", R"("\q\12\xZ9\o101")", {A("\\q\\12\\xZ9\\o101")}},
    {"RawLineBreakInQuotes", "\"a\nb\"", {A("a\nb")}},
    {"ContinuationSkipsNextLineIndentation", "\"ab\\\n   \t cd\\\r\n  ef\"", {A("abcdef")}},
    {"ContinuationKeepsEscapedLineFeed", "\"first\\\n  \\nsecond\"", {A("first\nsecond")}},
    {"EmptyQuotedAtom", "\"\" ()", {A(""), L()}},
    {"LineComments", "; header\na ; rest (of line\n;last", {A("a")}},
    {"BlockComments", "a #| x |# b", {A("a"), A("b")}},
    {"NestedBlockComments", "#| outer #| inner |# still |# a", {A("a")}},
    {"StringInBlockCommentHidesItsBars", "#| \"|#\" |# a", {A("a")}},
    {"DatumCommentRemovesAnAtom", "#;a b", {A("b")}},
    {"DatumCommentRemovesAList", "(x #; (y (z)) w)", {L({A("x"), A("w")})}},
    {"DatumCommentSkipsCommentsBeforeItsDatum", "#; ; note\n #| c |# a b", {A("b")}},
    {"StackedDatumComments", "#; #; a b c", {A("c")}},
    {"DatumCommentInsideDatumComment", "#; (a #; b) c", {A("c")}},
    {"OnlyComments", "; nothing\n#| here |#", {}},
    {"Empty", "", {}},
};

class SexpReadTest : public testing::TestWithParam<Read_case> {};

TEST_P(SexpReadTest, Reads) {
  auto r = parse_sexps(GetParam().text);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(*r, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SexpReadTest, testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct Error_case {
  const char* name;
  std::string text;
  std::string_view message;
};

const Error_case kErrorCases[] = {
    {"UnclosedString", "(a\n  \"open", "line 2, column 3 (offset 5): unclosed string"},
    {"UnclosedStringAfterBackslash", "\"abc\\", "line 1, column 1 (offset 0): unclosed string"},
    {"UnclosedList", "(a (b c) (d", "line 1, column 10 (offset 9): unclosed list"},
    {"UnexpectedClose", "(a))", "line 1, column 4 (offset 3): unexpected ')'"},
    {"UnclosedBlockComment", "a #| #| |#",
     "line 1, column 3 (offset 2): unclosed block comment '#|'"},
    {"UnclosedStringInBlockComment", "#| \" |#", "line 1, column 4 (offset 3): unclosed string"},
    {"DatumCommentAtEnd", "a #;",
     "line 1, column 3 (offset 2): '#;' is not followed by an S-expression to comment out"},
    {"DatumCommentBeforeClose", "(a #;)",
     "line 1, column 4 (offset 3): '#;' is not followed by an S-expression to comment out"},
    {"EscapeAbove255", "\"\\256\"",
     "line 1, column 2 (offset 1): escape \\256 is not a byte (above \\255)"},
    {"CommentCloseOutsideComment", "a |# b",
     "line 1, column 3 (offset 2): unexpected '|#' (no block comment is open)"},
    {"CommentCloseEndingAnAtom", "ab|#",
     "line 1, column 3 (offset 2): unexpected '|#' (no block comment is open)"},
    {"CommentOpenInsideAnAtom", "ab#|c|#",
     "line 1, column 3 (offset 2): '#|' inside an unquoted atom"},
    {"TooDeep", std::string(1001, '(') + std::string(1001, ')'),
     "line 1, column 1001 (offset 1000): lists nested more than 1000 deep"},
};

class SexpErrorTest : public testing::TestWithParam<Error_case> {};

TEST_P(SexpErrorTest, NamesWhatIsWrongAndWhere) {
  auto r = parse_sexps(GetParam().text);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Cases, SexpErrorTest, testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SexpTest, NestingUpToTheLimitIsRead) {
  auto r = parse_sexp(std::string(1000, '(') + std::string(1000, ')'));
  ASSERT_TRUE(r) << r.error().message;
}

TEST(SexpTest, ParseSexpWantsExactlyOne) {
  EXPECT_EQ(parse_sexp(" ((a b)) ; done\n"), L({L({A("a"), A("b")})}));
  EXPECT_EQ(parse_sexp("#; a b"), A("b"));
  EXPECT_EQ(parse_sexp("").error().message, "no S-expression (the text is empty or only comments)");
  EXPECT_EQ(parse_sexp("; only\n#|x|#").error().message,
            "no S-expression (the text is empty or only comments)");
  EXPECT_EQ(parse_sexp("()\n #;x\n (b)").error().message,
            "line 3, column 2 (offset 9): a second S-expression where only one is expected");
  // A syntax error further on is the more useful message.
  EXPECT_EQ(parse_sexp("() (b").error().message, "line 1, column 4 (offset 3): unclosed list");
}

TEST(SexpTest, ReadsTheShellLibraryPairListForm) {
  const std::string text =
      "(\n"
      "  (\"PATH_COMPILER\" \"C:\\\\VS\\\\bin;C:\\\\Kits\\\\bin\")\n"
      "  (\"INCLUDE\" \"C:\\\\VS\\\\include\")\n"
      "  (\"CL_OPT\" \"/DNAME=\\\"x y\\\"\")\n"
      ")";
  EXPECT_EQ(parse_sexp(text),
            L({L({A("PATH_COMPILER"), A("C:\\VS\\bin;C:\\Kits\\bin")}),
               L({A("INCLUDE"), A("C:\\VS\\include")}), L({A("CL_OPT"), A("/DNAME=\"x y\"")})}));
}

TEST(SexpTest, AtomMustQuote) {
  struct Case {
    std::string_view atom;
    bool quote;
  };
  const Case cases[] = {
      {"abc", false},       {"C:", false},
      {"a#b", false},       {"a|b", false},
      {"#", false},         {"|", false},
      {"a-b_c.d/e", false}, {"", true},
      {"a b", true},        {"a\tb", true},
      {"a\"b", true},       {"(", true},
      {")", true},          {"a;b", true},
      {"C:\\x", true},      {"#|", true},
      {"a|#", true},        {"x#|y", true},
      {"#;", true},         {"\x7f", true},
      {"\xc3\xa9", true},   {std::string_view("\0", 1), true},
  };
  for (const Case& c : cases) EXPECT_EQ(atom_must_quote(c.atom), c.quote) << c.atom;
  EXPECT_EQ(atom_to_string("C:\\x y"), "\"C:\\\\x y\"");
  EXPECT_EQ(atom_to_string("plain"), "plain");
  EXPECT_EQ(atom_to_string("\xe9\n"), "\"\\233\\n\"");
}

// The expected texts are sexplib's Sexp.to_string and Sexp.to_string_hum of
// the same values.
struct Write_case {
  const char* name;
  Sexp sexp;
  std::string_view mach;
  std::string_view hum;
};

const Write_case kWriteCases[] = {
    {"BareAtom", A("abc"), "abc", "abc"},
    {"QuotedAtom", A("a b"), "\"a b\"", "\"a b\""},
    {"MultiLineAtom", A("line1\n  line2\nline3"), "\"line1\\n  line2\\nline3\"",
     " \"line1\\\n\\n  line2\\\n\\nline3\""},
    {"TrailingLineFeedStaysOnOneLine", A("line\n"), "\"line\\n\"", "\"line\\n\""},
    {"EmptyList", L(), "()", "()"},
    {"ShortListOnOneLine", L({A("a"), A("b"), L({A("c"), A("d")}), L()}), "(a b(c d)())",
     "(a b (c d) ())"},
    {"CompilerPairList",
     L({L({A("PATH_COMPILER"),
           A("C:\\Program Files\\Microsoft Visual Studio\\2022\\Community\\VC\\Tools\\MSVC\\14."
             "38.33130\\bin\\HostX64\\x64;C:\\Program Files (x86)\\Windows "
             "Kits\\10\\bin\\10.0.22621.0\\x64")}),
        L({A("INCLUDE"), A("C:\\VS\\include;C:\\Kits\\include")}),
        L({A("VSCMD_ARG_TGT_ARCH"), A("x64")})}),
     "((PATH_COMPILER\"C:\\\\Program Files\\\\Microsoft Visual "
     "Studio\\\\2022\\\\Community\\\\VC\\\\Tools\\\\MSVC\\\\14.38.33130\\\\bin\\\\HostX64\\\\x64;"
     "C:\\\\Program Files (x86)\\\\Windows "
     "Kits\\\\10\\\\bin\\\\10.0.22621.0\\\\x64\")(INCLUDE\"C:\\\\VS\\\\include;C:"
     "\\\\Kits\\\\include\")("
     "VSCMD_ARG_TGT_ARCH x64))",
     "((PATH_COMPILER\n  \"C:\\\\Program Files\\\\Microsoft Visual "
     "Studio\\\\2022\\\\Community\\\\VC\\\\Tools\\\\MSVC\\\\14.38.33130\\\\bin\\\\HostX64\\\\x64;"
     "C:\\\\Program Files (x86)\\\\Windows Kits\\\\10\\\\bin\\\\10.0.22621.0\\\\x64\")\n (INCLUDE "
     "\"C:\\\\VS\\\\include;C:\\\\Kits\\\\include\") (VSCMD_ARG_TGT_ARCH x64))"},
    {"MultiLineAtomInAList", L({A("key"), A("first\nsecond")}), "(key\"first\\nsecond\")",
     "(key  \"first\\\n     \\nsecond\")"},
    {"DeepNesting",
     L({A("a"), L({A(std::string(30, 'b')),
                   L({A(std::string(30, 'c')), L({A(std::string(28, 'd')), A("eeee")})})})}),
     "(a(bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb(cccccccccccccccccccccccccccccc("
     "dddddddddddddddddddddddddddd "
     "eeee))))",
     "(a\n (bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\n  (cccccccccccccccccccccccccccccc "
     "(dddddddddddddddddddddddddddd eeee))))"},
};

class SexpWriteTest : public testing::TestWithParam<Write_case> {};

TEST_P(SexpWriteTest, WritesAsSexplibAndReadsBack) {
  const Write_case& c = GetParam();
  EXPECT_EQ(to_string(c.sexp), c.mach);
  EXPECT_EQ(to_string_hum(c.sexp), c.hum);
  EXPECT_EQ(parse_sexp(c.mach), c.sexp);
  EXPECT_EQ(parse_sexp(c.hum), c.sexp);
}

INSTANTIATE_TEST_SUITE_P(Cases, SexpWriteTest, testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SexpWriteTest, LongFlatListWrapsAtColumn78) {
  Sexp::List items;
  for (int i = 0; i < 30; ++i) items.push_back(A("item" + std::to_string(i)));
  EXPECT_EQ(to_string_hum(L(items)),
            "(item0 item1 item2 item3 item4 item5 item6 item7 item8 item9 item10 item11\n"
            " item12 item13 item14 item15 item16 item17 item18 item19 item20 item21 item22\n"
            " item23 item24 item25 item26 item27 item28 item29)");
}

TEST(SexpWriteTest, EveryAtomSurvivesBothForms) {
  std::string all_bytes;
  for (int c = 0; c < 256; ++c) all_bytes += static_cast<char>(c);
  const std::vector<std::string> atoms = {all_bytes,
                                          "",
                                          " ",
                                          "#|",
                                          "|#",
                                          "#;",
                                          "a\\",
                                          "\\\n",
                                          "\n\n",
                                          "x\n  y",
                                          ";",
                                          "\"",
                                          "'",
                                          "C:\\Program Files\\x",
                                          std::string(200, 'z')};
  Sexp::List items;
  for (const std::string& atom : atoms) {
    Sexp sexp = A(atom);
    EXPECT_EQ(parse_sexp(to_string(sexp)), sexp) << atom;
    EXPECT_EQ(parse_sexp(to_string_hum(sexp)), sexp) << atom;
    items.push_back(L({A("k"), sexp}));
  }
  Sexp list = L(items);
  EXPECT_EQ(parse_sexp(to_string(list)), list);
  EXPECT_EQ(parse_sexp(to_string_hum(list)), list);
}

}  // namespace
}  // namespace base
