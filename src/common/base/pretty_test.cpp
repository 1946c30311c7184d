/*
 * Checks the pretty-printer and wrap_words against exact expected output. Two tables of cases
 * drive one parameterized test each: a Pretty case builds its boxes through a callback on a fresh
 * printer, a wrap case only supplies arguments. Separate tests cover what a table row cannot show,
 * namely using a printer again after finish() and the default margin.
 */
#include "common/base/pretty.hpp"

#include <functional>

#include <gtest/gtest.h>

namespace base {
namespace {

using Box = Pretty::Box;

// Words separated by break hints, as "@ " between them in a format string.
Pretty& words(Pretty& p, std::string_view text, int spaces = 1, int offset = 0) {
  std::size_t start = 0;
  for (std::size_t end = 0; end <= text.size(); ++end) {
    if (end != text.size() && text[end] != ' ') continue;
    // The start is 0 only for the first word, so breaks go between words and not before the first.
    // The loop runs one step past the last byte to emit the final word as well.
    if (start > 0) p.brk(spaces, offset);
    p.text(text.substr(start, end - start));
    start = end + 1;
  }
  return p;
}

constexpr std::string_view kFox = "the quick brown fox jumps over the lazy dog";

// The expected texts are what OCaml's Format prints for the same boxes,
// breaks and margin.
struct Pretty_case {
  const char* name;
  int margin;
  std::function<void(Pretty&)> build;
  const char* expected;
};

// In the first case "fox" comes up at column 15 with 5 columns left, and its break counts 5 (a
// space, the word, the next space), so it stays. One column is then left for " jumps", so that
// break splits and indents by 2.
const Pretty_case kPrettyCases[] = {
    {"HovFillsEachLine", 20, [](Pretty& p) { words(p.open(Box::hov, 2), kFox).close(); },
     "the quick brown fox\n  jumps over the\n  lazy dog"},
    {"HvBreaksEveryHintWhenTooLong", 20, [](Pretty& p) { words(p.open(Box::hv, 2), kFox).close(); },
     "the\n  quick\n  brown\n  fox\n  jumps\n  over\n  the\n  lazy\n  dog"},
    {"HvStaysOnOneLineWhenItFits", 78,
     [](Pretty& p) { words(p.open(Box::hv, 2), "a b c").close(); }, "a b c"},
    {"VBreaksEveryHint", 78, [](Pretty& p) { words(p.open(Box::v, 1), "a b c").close(); },
     "a\n b\n c"},
    {"HNeverBreaks", 10, [](Pretty& p) { words(p.open(Box::h), kFox).close(); },
     "the quick brown fox jumps over the lazy dog"},
    {"BreakOffsetAddsToIndentation", 12,
     [](Pretty& p) { words(p.open(Box::hov, 1), "aaaa bbbb cccc dddd", 1, 3).close(); },
     "aaaa bbbb\n    cccc\n    dddd"},
    {"CutPrintsNothingOnTheSameLine", 78,
     [](Pretty& p) { words(p.open(Box::hov), "a b c", 0, 0).close(); }, "abc"},
    {"BreakWithSeveralSpaces", 78,
     [](Pretty& p) { p.open(Box::hov).text("a").brk(3).text("b").close(); }, "a   b"},
    {"BoxBreaksRatherThanStayRightOfALeftBreak", 15,
     [](Pretty& p) {
       // The inner box starts at column 1 and splits, which leaves the current line indented by 1.
       // The outer box would start its lines at column 0, further left, so the break before "z"
       // splits although "z" fits.
       words(p.open(Box::b).text("(").open(Box::hov), "xxxxxxxxxx yyyyyyyyyy").close();
       p.brk().text("z").close();
     },
     "(xxxxxxxxxx\n yyyyyyyyyy\nz"},
    {"HovStaysRightOfABrokenInnerBox", 15,
     [](Pretty& p) {
       // The same content in an outer hov box: there only the room left counts, and " z" fits in
       // the 4 columns after the second word.
       words(p.open(Box::hov).text("(").open(Box::hov), "xxxxxxxxxx yyyyyyyyyy").close();
       p.brk().text("z").close();
     },
     "(xxxxxxxxxx\n yyyyyyyyyy z"},
    {"ForcedNewlineGoesToBoxIndentation", 78,
     [](Pretty& p) { p.text("ab").open(Box::hov, 2).text("x").newline().text("y").close(); },
     "abx\n    y"},
    {"TextLineFeedIsAForcedNewline", 78,
     [](Pretty& p) { p.text("ab").open(Box::hov, 2).text("x\ny").close(); }, "abx\n    y"},
    {"NestedListsBreakInside", 30,
     [](Pretty& p) {
       p.open(Box::b, 1).text("(").text("alpha").brk();
       // The parentheses belong to the first and last word here. This list ends at column 25 of
       // 30, so the break after it splits and the next list starts at the outer box's indentation
       // of 1.
       words(p.open(Box::b, 1), "(beta gamma delta)").close().brk();
       words(p.open(Box::b, 1), "(epsilon zeta)").close().text(")").close();
     },
     "(alpha (beta gamma delta)\n (epsilon zeta))"},
    {"BoxOpenedPastMaxIndentIsPushedLeft", 78,
     [](Pretty& p) { words(p.text(std::string(70, 'x')).open(Box::hov), "aaa bbb ccc").close(); },
     "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\naaa bbb ccc"},
    {"TinyMargin", 5, [](Pretty& p) { words(p.open(Box::hov), "ab cd ef gh").close(); },
     "ab\ncd\nef\ngh"},
    {"WideMarginKeepsMaxIndent", 100,
     [](Pretty& p) { words(p.text(std::string(75, 'y')).open(Box::hov), "aaa bbb ccc").close(); },
     "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy\naaa bbb ccc"},
    {"UnclosedBoxesAreClosedByFinish", 10,
     [](Pretty& p) { words(p.open(Box::hov, 2).open(Box::hv), "aaaa bbbb cccc"); },
     "aaaa\nbbbb\ncccc"},
    {"ExtraCloseIsHarmless", 78, [](Pretty& p) { p.close().text("a").close(); }, "a"},
    {"BreakOutsideAnyUserBoxUsesTheOuterBox", 10, [](Pretty& p) { words(p, "aaaa bbbb cccc"); },
     "aaaa bbbb\ncccc"},
};

class PrettyTest : public testing::TestWithParam<Pretty_case> {};

TEST_P(PrettyTest, PrintsAsFormatDoes) {
  Pretty p(GetParam().margin);
  GetParam().build(p);
  EXPECT_EQ(p.finish(), GetParam().expected);
}

// The case name becomes part of the test name, so it has to be unique within the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PrettyTest, testing::ValuesIn(kPrettyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PrettyTest, FinishStartsAFreshPrinter) {
  Pretty p(20);
  words(p.open(Box::hov, 2), kFox);
  EXPECT_EQ(p.finish(), "the quick brown fox\n  jumps over the\n  lazy dog");
  // The previous text left its box open, so this also shows that finish() closed it: a leftover
  // box, indentation or piece of output would change the second result.
  words(p.open(Box::hov, 2), "a b");
  EXPECT_EQ(p.finish(), "a b");
}

struct Wrap_case {
  const char* name;
  int margin;
  int indent;
  std::string text;
  const char* expected;
};

// A word is never cut: the 15-byte one runs 5 columns past margin 10, which leaves negative room,
// so the break after it splits. A line feed in the text also goes to the box's indentation, as the
// second line of KeepsLineFeeds shows.
const Wrap_case kWrapCases[] = {
    {"WrapsAtTheMargin", 20, 0, std::string(kFox), "the quick brown fox\njumps over the lazy\ndog"},
    {"IndentsContinuationLines", 20, 4, std::string(kFox),
     "the quick brown fox\n    jumps over the\n    lazy dog"},
    {"KeepsLineFeeds", 78, 2, "first line\nsecond line", "first line\n  second line"},
    {"LongWordOverflows", 10, 0, "short " + std::string(15, 'w') + " end",
     "short\nwwwwwwwwwwwwwww\nend"},
    {"DoubleSpaceIsTwoBreaks", 78, 0, "a  b", "a  b"},
    {"Empty", 78, 0, "", ""},
};

class WrapWordsTest : public testing::TestWithParam<Wrap_case> {};

TEST_P(WrapWordsTest, WrapsAsFormatPrintTextDoes) {
  const Wrap_case& c = GetParam();
  EXPECT_EQ(wrap_words(c.text, c.margin, c.indent), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, WrapWordsTest, testing::ValuesIn(kWrapCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WrapWordsTest, DefaultMarginIs78) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += "word ";
  text += "end";
  // 15 five-byte words fill 74 columns; the 16th would pass 78.
  std::string wrapped = wrap_words(text);
  // Four columns remain after the 15th word while a space and "word" need five, so the newline
  // stands at index 74 in place of that space.
  EXPECT_EQ(wrapped.find('\n'), 74u);
}

}  // namespace
}  // namespace base
