/*
 * Compares the escaping functions with the text OCaml is expected to print: chosen samples, then
 * the 256 byte values in one string, then the hexadecimal and the quoted forms. The decimal and
 * hexadecimal forms differ only for bytes that are neither printable nor have a letter escape.
 */
#include "common/base/ocaml_escape.hpp"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(OcamlEscapeTest, Escaped) {
  struct Case {
    std::string_view text, expected;
  };
  // The NUL row gives its length, 4, because a view made from the bare literal would end before
  // the NUL. In the last but two, 0x7f and 0xe9 become decimal 127 and 233.
  const Case cases[] = {
      {"plain text ~", "plain text ~"},
      {"say \"hi\"", "say \\\"hi\\\""},
      {"C:\\VS", "C:\\\\VS"},
      {"a\nb\tc\rd\be", "a\\nb\\tc\\rd\\be"},
      {std::string_view("nul\0", 4), "nul\\000"},
      {"\x7f\xe9", "\\127\\233"},
      {"it's", "it's"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ocaml_escaped(c.text), c.expected) << c.expected;
}

TEST(OcamlEscapeTest, EveryByteAsStringEscapedPrintsIt) {
  std::string all;
  // An int counter is needed to pass 255 and end the loop; an unsigned char would wrap to 0.
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  // OCaml's own String.escaped of the 256 bytes in order.
  const std::string expected =
      R"ocaml(\000\001\002\003\004\005\006\007\b\t\n\011\012\r\014\015)ocaml"
      R"ocaml(\016\017\018\019\020\021\022\023\024\025\026\027\028\029\030\031)ocaml"
      R"ocaml( !\"#$%&'()*+,-./)ocaml"
      R"ocaml(0123456789:;<=>?)ocaml"
      R"ocaml(@ABCDEFGHIJKLMNO)ocaml"
      R"ocaml(PQRSTUVWXYZ[\\]^_)ocaml"
      R"ocaml(`abcdefghijklmno)ocaml"
      R"ocaml(pqrstuvwxyz{|}~\127)ocaml"
      R"ocaml(\128\129\130\131\132\133\134\135\136\137\138\139\140\141\142\143)ocaml"
      R"ocaml(\144\145\146\147\148\149\150\151\152\153\154\155\156\157\158\159)ocaml"
      R"ocaml(\160\161\162\163\164\165\166\167\168\169\170\171\172\173\174\175)ocaml"
      R"ocaml(\176\177\178\179\180\181\182\183\184\185\186\187\188\189\190\191)ocaml"
      R"ocaml(\192\193\194\195\196\197\198\199\200\201\202\203\204\205\206\207)ocaml"
      R"ocaml(\208\209\210\211\212\213\214\215\216\217\218\219\220\221\222\223)ocaml"
      R"ocaml(\224\225\226\227\228\229\230\231\232\233\234\235\236\237\238\239)ocaml"
      R"ocaml(\240\241\242\243\244\245\246\247\248\249\250\251\252\253\254\255)ocaml";
  EXPECT_EQ(ocaml_escaped(all), expected);
}

// The length 15 is given because the text begins with a NUL, at which a plain literal would end.
// The single quote stays as it is, though the double quote is escaped.
TEST(OcamlEscapeTest, DumpedWritesHexForBytesWithoutALetterEscape) {
  // What astring's String.dump prints for the same bytes.
  EXPECT_EQ(ocaml_dumped(std::string_view("\0\t\n\r\b\"\\'\x7f\x80\xe9\xff ~a", 15)),
            R"("\x00\t\n\r\b\"\\'\x7F\x80\xE9\xFF ~a")");
}

TEST(OcamlEscapeTest, QuotedIsPercentCapitalS) {
  EXPECT_EQ(ocaml_quoted("a\"b\\c\n"), "\"a\\\"b\\\\c\\n\"");
  // Empty text still gets its two quotes.
  EXPECT_EQ(ocaml_quoted(""), "\"\"");
}

}  // namespace
}  // namespace base
