/*
 * Turns bytes into the escaped text that OCaml prints. One shared loop handles the letter escapes
 * and the printable bytes, and its callers pass in how a remaining byte is written, in decimal or
 * in hexadecimal.
 */
#include "common/base/ocaml_escape.hpp"

namespace base {

namespace {

// The letter escapes both forms share; `other` writes a byte outside 32..126
// that has none.
template <class Other>
std::string escape(std::string_view text, Other other) {
  std::string out;
  // A lower bound: an escape takes more room than the byte it stands for.
  out.reserve(text.size());
  for (char ch : text) {
    // Plain char may be signed. As unsigned, byte 0xE9 is 233, which the range test and the digit
    // arithmetic need.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\b':
        out += "\\b";
        break;
      default:
        if (c >= 32 && c <= 126)
          out += ch;
        else
          other(out, c);
    }
  }
  return out;
}

}  // namespace

std::string ocaml_escaped(std::string_view text) {
  return escape(text, [](std::string& out, unsigned char c) {
    out += '\\';
    // Three digits even for small values: 0 gives "000", 233 gives "233".
    out += static_cast<char>('0' + c / 100);
    out += static_cast<char>('0' + c / 10 % 10);
    out += static_cast<char>('0' + c % 10);
  });
}

std::string ocaml_quoted(std::string_view text) { return '"' + ocaml_escaped(text) + '"'; }

std::string ocaml_dumped(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  return '"' +
         escape(text,
                [](std::string& out, unsigned char c) {
                  out += "\\x";
                  // 0xE9 gives hex[14] and hex[9], so "E9".
                  out += hex[c >> 4];
                  out += hex[c & 0xF];
                }) +
         '"';
}

}  // namespace base
