/*
 * Turns text with "$(...)" markup into plain text, and escapes ordinary text so that it survives
 * that step. render_markup starts the output string and hands it to render_into, which scans from
 * left to right, appends to that one string and calls itself for the content of "b," and "i,"
 * spans. escape is the inverse: render_markup gives its result back as the original text.
 */
#include <string>
#include <string_view>

#include "common/cli/cli.hpp"

namespace cli {

namespace {

bool is_meta(char c) { return c == '$' || c == '(' || c == ')' || c == '\\'; }

// The index of the ')' closing a "$(" whose content starts at `from`, or
// npos; escaped characters do not count.
std::size_t closing(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && is_meta(text[i + 1])) {
      ++i;
    } else if (text[i] == ')') {
      return i;
    }
  }
  return std::string_view::npos;
}

void render_into(std::string& out, std::string_view text, const Markup_names& names) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size() && is_meta(text[i + 1])) {
      out += text[++i];
      continue;
    }
    // An unclosed "$(" or an unknown name falls through to the plain copy below, so "$(x)" comes
    // out as written.
    if (c == '$' && i + 1 < text.size() && text[i + 1] == '(') {
      std::size_t end = closing(text, i + 2);
      if (end != std::string_view::npos) {
        std::string_view inner = text.substr(i + 2, end - i - 2);
        if (inner.starts_with("b,") || inner.starts_with("i,")) {
          // The style itself is dropped and the content rendered in turn, which resolves the
          // escapes inside it: "$(b,a\)c)" gives "a)c".
          render_into(out, inner.substr(2), names);
          i = end;
          continue;
        }
        const std::string* value = inner == "mname"   ? &names.mname
                                   : inner == "tname" ? &names.tname
                                   : inner == "docv"  ? &names.docv
                                                      : nullptr;
        if (value) {
          out += *value;
          i = end;
          continue;
        }
      }
    }
    out += c;
  }
}

}  // namespace

std::string render_markup(std::string_view text, const Markup_names& names) {
  std::string out;
  out.reserve(text.size());
  render_into(out, text, names);
  return out;
}

std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (is_meta(c)) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace cli
