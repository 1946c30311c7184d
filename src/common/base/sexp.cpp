/*
 * Reads S-expressions from text and prints them back in a compact or a wrapped form. The parser
 * walks the text once with its own stack of unfinished lists: an opening parenthesis pushes a
 * level, a closing one pops it and delivers the list to the level below. Both printers recurse
 * over the finished tree and ask atom_must_quote whether an atom can stand bare, so that function
 * has to demand quotes for whatever the reader would not take back unquoted.
 */
#include "common/base/sexp.hpp"

#include "common/base/ocaml_escape.hpp"
#include "common/base/pretty.hpp"

namespace base {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// '#' and '|' are missing here because they matter only as a pair, which bare_atom checks by
// looking one byte ahead.
bool ends_bare_atom(char c) { return is_blank(c) || c == '(' || c == ')' || c == '"' || c == ';'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Good for one read(), which moves the results out of its members. error() needs only the text, so
// it still works afterwards, as long as the viewed text is alive.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  struct Parsed {
    std::vector<Sexp> sexps;
    std::vector<std::size_t> starts;  // where each top-level expression starts
  };

  Result<Parsed> read() {
    // The lists being read, innermost last; levels_[0] is the top level.
    levels_.push_back(Level{});
    while (true) {
      VELQ_CHECK(skip_blanks_and_comments());
      if (pos_ == text_.size()) break;
      const std::size_t start = pos_;
      const char c = text_[pos_];
      if (c == '(') {
        // The top level takes one entry, so 1000 open lists make the size 1001 and the next '(' is
        // refused.
        if (levels_.size() > kMaxDepth)
          return error(start, fmt::format("lists nested more than {} deep", kMaxDepth));
        levels_.push_back(Level{{}, start, {}});
        ++pos_;
      } else if (c == ')') {
        if (levels_.size() == 1) return error(start, "unexpected ')'");
        // Must run while the list is still the innermost level: a "#;" right before ')' has
        // nothing left to remove.
        VELQ_CHECK(no_dangling_datum_comment());
        Level done = std::move(levels_.back());
        levels_.pop_back();
        ++pos_;
        deliver(Sexp::list(std::move(done.items)), done.open);
      } else if (c == '#' && next_is(';')) {
        // Each marker removes one later expression of the same level, so "#; #; a b c" leaves only
        // c. A marker before a list drops the whole list once it is closed.
        levels_.back().datum_comments.push_back(start);
        pos_ += 2;
      } else {
        std::string atom = c == '"' ? VELQ_TRY(quoted_atom()) : VELQ_TRY(bare_atom());
        deliver(Sexp::atom(std::move(atom)), start);
      }
    }
    if (levels_.size() > 1) return error(levels_.back().open, "unclosed list");
    VELQ_CHECK(no_dangling_datum_comment());
    return Parsed{std::move(levels_[0].items), std::move(starts_)};
  }

  std::unexpected<Error> error(std::size_t at, std::string_view what) const {
    std::size_t line = 1, line_start = 0;
    for (std::size_t i = 0; i < at && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    return failf("line {}, column {} (offset {}): {}", line, at - line_start + 1, at, what);
  }

 private:
  // Deeper nesting is refused rather than risking the stack of the
  // recursive printers and destructors.
  static constexpr std::size_t kMaxDepth = 1000;

  struct Level {
    Sexp::List items;
    std::size_t open = 0;
    // Positions of "#;" still waiting for the expression they remove.
    std::vector<std::size_t> datum_comments;
  };

  // Adds a finished expression, which began at `start`, to the innermost
  // list, unless a "#;" removes it.
  void deliver(Sexp sexp, std::size_t start) {
    Level& level = levels_.back();
    if (!level.datum_comments.empty()) {
      level.datum_comments.pop_back();
      return;
    }
    level.items.push_back(std::move(sexp));
    // Recorded only for expressions that are kept, so starts_ and the top-level items have
    // matching indexes.
    if (levels_.size() == 1) starts_.push_back(start);
  }

  bool next_is(char c) const { return pos_ + 1 < text_.size() && text_[pos_ + 1] == c; }

  Result<void> no_dangling_datum_comment() const {
    const auto& pending = levels_.back().datum_comments;
    if (pending.empty()) return {};
    // Expressions take markers off the back, so the front is the earliest one left without an
    // expression.
    return error(pending.front(), "'#;' is not followed by an S-expression to comment out");
  }

  Result<void> skip_blanks_and_comments() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (is_blank(c)) {
        ++pos_;
      } else if (c == ';') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else if (c == '#' && next_is('|')) {
        VELQ_CHECK(block_comment());
      } else {
        return {};
      }
    }
    return {};
  }

  // "#| ... |#", nesting; a quoted atom inside is read as one, so that a
  // "|#" in a string does not end the comment.
  Result<void> block_comment() {
    // Called with pos_ on the opening "#|", so the first step raises depth to 1 and the decrement
    // below cannot go under zero.
    const std::size_t open = pos_;
    std::size_t depth = 0;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '#' && next_is('|')) {
        ++depth;
        pos_ += 2;
      } else if (c == '|' && next_is('#')) {
        pos_ += 2;
        if (--depth == 0) return {};
      } else if (c == '"') {
        VELQ_CHECK(quoted_atom());
      } else {
        ++pos_;
      }
    }
    return error(open, "unclosed block comment '#|'");
  }

  Result<std::string> bare_atom() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !ends_bare_atom(text_[pos_])) {
      // sexplib writes atoms holding these in quotes; bare, they would be
      // read as comment delimiters.
      if (text_[pos_] == '|' && next_is('#'))
        return error(pos_, "unexpected '|#' (no block comment is open)");
      // At the start of an atom this pair cannot occur, since skip_blanks_and_comments has already
      // consumed it as a comment.
      if (pos_ > start && text_[pos_] == '#' && next_is('|'))
        return error(pos_, "'#|' inside an unquoted atom");
      ++pos_;
    }
    return std::string(text_.substr(start, pos_ - start));
  }

  Result<std::string> quoted_atom() {
    const std::size_t open = pos_++;
    std::string out;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        return out;
      }
      if (c != '\\') {
        out += c;
        ++pos_;
        continue;
      }
      // A backslash as the very last byte has nothing to escape; leaving the loop reports the
      // string as unclosed.
      if (pos_ + 1 >= text_.size()) break;
      VELQ_CHECK(escape(out));
    }
    return error(open, "unclosed string");
  }

  // The escape at pos_ (a backslash and at least one more byte).
  Result<void> escape(std::string& out) {
    const std::size_t at = pos_;
    const char d = text_[pos_ + 1];
    pos_ += 2;
    switch (d) {
      case 'n':
        out += '\n';
        return {};
      case 't':
        out += '\t';
        return {};
      case 'b':
        out += '\b';
        return {};
      case 'r':
        out += '\r';
        return {};
      case '\\':
      case '"':
      case '\'':
      case ' ':
        out += d;
        return {};
      case '\r':
        if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
        [[fallthrough]];
      case '\n':
        // A line continuation: the next line's indentation is not content.
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
        return {};
      default:
        break;
    }
    if (is_digit(d) && at + 3 < text_.size() && is_digit(text_[at + 2]) &&
        is_digit(text_[at + 3])) {
      // Exactly three decimal digits: \065 gives 0 + 60 + 5 = 65, the letter A, while \256 is an
      // error. With fewer digits the backslash is kept as text.
      int value = (d - '0') * 100 + (text_[at + 2] - '0') * 10 + (text_[at + 3] - '0');
      if (value > 255)
        return error(
            at, fmt::format("escape \\{} is not a byte (above \\255)", text_.substr(at + 1, 3)));
      out += static_cast<char>(value);
      pos_ = at + 4;
      return {};
    }
    if (d == 'x' && at + 3 < text_.size() && hex_value(text_[at + 2]) >= 0 &&
        hex_value(text_[at + 3]) >= 0) {
      out += static_cast<char>(hex_value(text_[at + 2]) * 16 + hex_value(text_[at + 3]));
      pos_ = at + 4;
      return {};
    }
    // Not an escape: sexplib keeps the backslash and the byte as they are.
    out += '\\';
    out += d;
    return {};
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::vector<std::size_t> starts_;
  std::vector<Level> levels_;
};

// The flag passes from one item to the next across the recursion and tells whether the last thing
// written was a bare atom. Quotes and parentheses delimit themselves, so the atoms a, "b c" and d
// in a list print as (a"b c"d).
void print_mach(const Sexp& sexp, std::string& out, bool& may_need_space) {
  if (sexp.is_atom()) {
    const std::string& atom = sexp.as_atom();
    const bool bare = !atom_must_quote(atom);
    // Only two bare atoms in a row need a space between them.
    if (may_need_space && bare) out += ' ';
    out += bare ? atom : ocaml_quoted(atom);
    may_need_space = bare;
    return;
  }
  out += '(';
  may_need_space = false;
  for (const Sexp& item : sexp.as_list()) print_mach(item, out, may_need_space);
  out += ')';
  may_need_space = false;
}

// An atom that must be quoted and holds line breaks is written one line per
// line, each ended by a backslash-newline continuation and the next one
// starting with the \n escape, lined up under the opening quote.
void print_hum_atom(Pretty& pp, const std::string& atom) {
  if (!atom_must_quote(atom)) {
    pp.text(atom);
    return;
  }
  const std::size_t first_newline = atom.find('\n');
  // With no line break, or only one at the very end, there is no second line to show, so the atom
  // stays in one piece.
  if (first_newline == std::string::npos || first_newline + 1 == atom.size()) {
    pp.text(ocaml_quoted(atom));
    return;
  }
  pp.open(Pretty::Box::b, 0);
  // The leading space makes this as wide as the \n escape that starts the later lines, so the
  // content of each line begins in the same column. Outside the quotes it is only a blank to the
  // reader.
  pp.text(" \"");
  std::size_t start = 0;
  while (true) {
    const std::size_t newline = atom.find('\n', start);
    // On the last line newline is npos, and substr cuts the oversized count down to the rest of
    // the atom.
    pp.text(ocaml_escaped(std::string_view(atom).substr(start, newline - start)));
    if (newline == std::string::npos) break;
    // When read back, the backslash, the line break and the indentation after it vanish, and the
    // \n escape that follows restores the atom's own line break.
    pp.text("\\");
    pp.newline();
    pp.text("\\n");
    start = newline + 1;
  }
  pp.text("\"");
  pp.close();
}

void print_hum(Pretty& pp, const Sexp& sexp) {
  if (sexp.is_atom()) {
    print_hum_atom(pp, sexp.as_atom());
    return;
  }
  const Sexp::List& items = sexp.as_list();
  if (items.empty()) {
    pp.text("()");
    return;
  }
  // Indentation 1 lines later items up with the first one, just after the parenthesis.
  pp.open(Pretty::Box::b, 1);
  pp.text("(");
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) pp.brk(1, 0);
    print_hum(pp, items[i]);
  }
  pp.text(")");
  pp.close();
}

}  // namespace

Result<std::vector<Sexp>> parse_sexps(std::string_view text) {
  auto parsed = VELQ_TRY(Reader(text).read());
  return std::move(parsed.sexps);
}

Result<Sexp> parse_sexp(std::string_view text) {
  // Kept in a variable, unlike in parse_sexps, because the error for a second expression needs the
  // reader again to turn its offset into a line and column.
  Reader reader(text);
  auto parsed = VELQ_TRY(reader.read());
  if (parsed.sexps.empty()) return fail("no S-expression (the text is empty or only comments)");
  if (parsed.sexps.size() > 1)
    return reader.error(parsed.starts[1], "a second S-expression where only one is expected");
  return std::move(parsed.sexps.front());
}

// An empty atom needs quotes to be visible at all. Control bytes, the space and everything from
// 127 up force them too, so non-ASCII text is quoted. '#' and '|' are fine alone, but side by side
// in either order they would read as a comment delimiter: a#b stays bare, a#|b does not.
bool atom_must_quote(std::string_view atom) {
  if (atom.empty()) return true;
  for (std::size_t i = 0; i < atom.size(); ++i) {
    const auto c = static_cast<unsigned char>(atom[i]);
    if (c <= 32 || c >= 127) return true;
    switch (c) {
      case '"':
      case '(':
      case ')':
      case ';':
      case '\\':
        return true;
      case '|':
        if (i > 0 && atom[i - 1] == '#') return true;
        break;
      case '#':
        if (i > 0 && atom[i - 1] == '|') return true;
        break;
      default:
        break;
    }
  }
  return false;
}

std::string atom_to_string(std::string_view atom) {
  return atom_must_quote(atom) ? ocaml_quoted(atom) : std::string(atom);
}

std::string to_string(const Sexp& sexp) {
  std::string out;
  bool may_need_space = false;
  print_mach(sexp, out, may_need_space);
  return out;
}

std::string to_string_hum(const Sexp& sexp) {
  Pretty pp;
  print_hum(pp, sexp);
  return pp.finish();
}

}  // namespace base
