/*
 * Lays out text in nested boxes within a right margin, and builds word wrapping on top of that.
 * Calls on Pretty become tokens that join the right end of a queue, while advance_left prints from
 * the left end as soon as a token's size is settled. The totals left_total and right_total measure
 * both ends on one scale, and the scan stack holds the openings and breaks that may still lack a
 * size. Output gathers in one string until finish() hands it over and resets the layout for the
 * next text.
 */
#include "common/base/pretty.hpp"

#include <algorithm>
#include <deque>
#include <utility>
#include <vector>

// The engine is OCaml's Format algorithm: tokens wait in a queue until the
// size of what follows a break or a box opening is known (or exceeds the
// room left on the line), and are then printed with the line-splitting
// decision of the innermost box.

namespace base {

namespace {

enum class Kind { h, v, hv, hov, b, fits };
enum class Tok { text, brk, begin, end, newline };

// Larger than any line: the size of material whose end is not yet known
// once the line has overflowed.
constexpr int kInfinity = 1000000010;

// Shared by the queue and the scan stack, so that a size settled through the stack reaches the
// token still waiting in the queue. The length is what the token adds to the running totals; box
// openings, box ends and forced newlines add 0.
struct Token {
  int size;  // negative while unknown
  Tok tok;
  int length;
  std::string text;
  int spaces = 0;  // break: spaces when the line is not split
  int offset = 0;  // break: extra indentation when it is; box: indentation
  Kind kind = Kind::hov;
};

// The total is right_total just after the token was queued, so an entry whose total lies below
// Impl::left_total belongs to a token that is already printed.
struct Scan_entry {
  int left_total;
  std::shared_ptr<Token> token;
};

struct Open_box {
  Kind kind;
  int width;
};

Kind kind_of(Pretty::Box box) {
  switch (box) {
    case Pretty::Box::h:
      return Kind::h;
    case Pretty::Box::v:
      return Kind::v;
    case Pretty::Box::hv:
      return Kind::hv;
    case Pretty::Box::hov:
      return Kind::hov;
    case Pretty::Box::b:
      return Kind::b;
  }
  return Kind::hov;
}

}  // namespace

struct Pretty::Impl {
  int margin = 78;
  int min_space_left = 10;
  int max_indent = 68;
  int space_left = 78;
  int current_indent = 0;
  bool is_new_line = true;
  int left_total = 1;
  int right_total = 1;
  int curr_depth = 0;
  std::deque<std::shared_ptr<Token>> queue;
  std::vector<Scan_entry> scan_stack;
  std::vector<Open_box> format_stack;
  std::string out;

  explicit Impl(int m) {
    // As Format.pp_set_margin on a fresh formatter.
    if (m < 1) m = 1;
    // Keeps the margin below kInfinity, so that a token printed with that size is too long even
    // for an empty line.
    m = std::min(m, kInfinity - 1);
    margin = m;
    const int new_max_indent = max_indent <= margin
                                   ? max_indent
                                   : std::max(std::max(margin - min_space_left, margin / 2), 1);
    if (new_max_indent > 1) {
      min_space_left = margin - new_max_indent;
      max_indent = new_max_indent;
    }
    reinit();
  }

  void reinit() {
    left_total = 1;
    right_total = 1;
    queue.clear();
    init_scan_stack();
    format_stack.clear();
    current_indent = 0;
    curr_depth = 0;
    space_left = margin;
    // The outer box brings curr_depth to 1, the level close_box refuses to go below. Its token
    // records right_total, so the totals must be reset first.
    open_box(0, Kind::hov);
  }

  void init_scan_stack() {
    scan_stack.clear();
    scan_stack.push_back({-1, std::make_shared<Token>(Token{-1, Tok::text, 0, {}})});
  }

  void output_spaces(int n) {
    if (n > 0) out.append(static_cast<std::size_t>(n), ' ');
  }

  void format_text(int size, const std::string& text) {
    space_left -= size;
    out += text;
    is_new_line = false;
  }

  void break_new_line(int offset, int width) {
    out += '\n';
    is_new_line = true;
    // With margin 12, a box opened at column 0 with indentation 1 has width 11, and a break offset
    // of 3 gives 12 - 11 + 3 = 4.
    current_indent = std::min(max_indent, margin - width + offset);
    space_left = margin - current_indent;
    output_spaces(current_indent);
  }

  void break_same_line(int spaces) {
    space_left -= spaces;
    output_spaces(spaces);
  }

  void force_break_line() {
    if (format_stack.empty()) {
      out += '\n';
      return;
    }
    const Open_box& box = format_stack.back();
    if (box.width > space_left && box.kind != Kind::fits && box.kind != Kind::h)
      break_new_line(0, box.width);
  }

  void format_token(int size, const Token& t) {
    switch (t.tok) {
      case Tok::text:
        format_text(size, t.text);
        break;
      case Tok::begin: {
        // A box opening to the right of max_indent first moves to a new line if the enclosing box
        // can split; the width below must be taken from the new column.
        if (margin - space_left > max_indent) force_break_line();
        const int width = space_left - t.offset;
        const Kind kind = t.kind == Kind::v ? Kind::v : (size > space_left ? t.kind : Kind::fits);
        format_stack.push_back({kind, width});
        break;
      }
      case Tok::end:
        if (!format_stack.empty()) format_stack.pop_back();
        break;
      case Tok::newline:
        if (format_stack.empty())
          out += '\n';
        else
          break_new_line(0, format_stack.back().width);
        break;
      case Tok::brk: {
        if (format_stack.empty()) break;
        const Open_box box = format_stack.back();
        switch (box.kind) {
          case Kind::hov:
            if (size > space_left)
              break_new_line(t.offset, box.width);
            else
              break_same_line(t.spaces);
            break;
          // Splits even when the text fits if the current line is indented deeper than this box's
          // next line would be. With margin 15, box width 15 and current_indent 1, 1 > 15 - 15 + 0
          // holds, so the text moves back to column 0.
          case Kind::b:
            // Breaks where splitting would not move the text to the left.
            if (is_new_line)
              break_same_line(t.spaces);
            else if (size > space_left)
              break_new_line(t.offset, box.width);
            else if (current_indent > margin - box.width + t.offset)
              break_new_line(t.offset, box.width);
            else
              break_same_line(t.spaces);
            break;
          case Kind::hv:
          case Kind::v:
            break_new_line(t.offset, box.width);
            break;
          case Kind::fits:
          case Kind::h:
            break_same_line(t.spaces);
            break;
        }
        break;
      }
    }
  }

  void advance_left() {
    while (!queue.empty()) {
      const Token& t = *queue.front();
      const int pending = right_total - left_total;
      // A break or opening without a size waits until the material queued from it on fills the
      // rest of the line, and then counts as too long. Filling it exactly is enough: at margin 5,
      // "ab cd" makes pending 5, so the line splits after "ab".
      if (!(t.size >= 0 || pending >= space_left)) return;
      std::shared_ptr<Token> taken = std::move(queue.front());
      queue.pop_front();
      format_token(taken->size >= 0 ? taken->size : kInfinity, *taken);
      left_total += taken->length;
    }
  }

  void enqueue(std::shared_ptr<Token> t) {
    right_total += t->length;
    queue.push_back(std::move(t));
  }

  void enqueue_advance(std::shared_ptr<Token> t) {
    enqueue(std::move(t));
    advance_left();
  }

  // Fixes the size of the break (for_break) or box opening on top of the
  // scan stack now that the material after it has been seen.
  void set_size(bool for_break) {
    if (scan_stack.empty()) return;
    const Scan_entry top = scan_stack.back();
    // The token on top is already printed, so its size no longer matters, nor do those of the
    // older entries below it.
    if (top.left_total < left_total) {
      init_scan_stack();
      return;
    }
    const Tok tok = top.token->tok;
    if ((tok == Tok::brk && for_break) || (tok == Tok::begin && !for_break)) {
      // The stored size is minus the total before the token. For a box opened at total 1 with "a",
      // a one-space break and "b", the total ends at 4: the break stored -2 and gets 2, the
      // opening stored -1 and gets 3.
      top.token->size = right_total + top.token->size;
      scan_stack.pop_back();
    }
  }

  void scan_push(bool for_break, std::shared_ptr<Token> t) {
    // Queued before the previous break is sized, so that size also counts the new break's spaces:
    // in "brown fox jumps" the break before "fox" gets 1 + 3 + 1 = 5.
    enqueue(t);
    if (for_break) set_size(true);
    scan_stack.push_back({right_total, std::move(t)});
  }

  void open_box(int indent, Kind kind) {
    ++curr_depth;
    auto t = std::make_shared<Token>(Token{-right_total, Tok::begin, 0, {}});
    t->offset = indent;
    t->kind = kind;
    scan_push(false, std::move(t));
  }

  void close_box() {
    if (curr_depth <= 1) return;
    enqueue(std::make_shared<Token>(Token{0, Tok::end, 0, {}}));
    // The last break of a box lies above the box opening on the scan stack, so it has to be
    // settled and popped first.
    set_size(true);
    set_size(false);
    --curr_depth;
  }

  void print_string(std::string_view s) {
    const int size = static_cast<int>(s.size());
    enqueue_advance(std::make_shared<Token>(Token{size, Tok::text, size, std::string(s)}));
  }

  void print_break(int spaces, int offset) {
    auto t = std::make_shared<Token>(Token{-right_total, Tok::brk, spaces, {}});
    t->spaces = spaces;
    t->offset = offset;
    scan_push(true, std::move(t));
  }

  void force_newline() { enqueue_advance(std::make_shared<Token>(Token{0, Tok::newline, 0, {}})); }

  std::string flush() {
    while (curr_depth > 1) close_box();
    // Makes whatever still waits look longer than the line, so the queue empties. The last break
    // outside any user box has no size even now, and therefore starts a new line.
    right_total = kInfinity;
    advance_left();
    reinit();
    return std::exchange(out, {});
  }
};

Pretty::Pretty(int margin) : impl_(std::make_unique<Impl>(margin)) {}
Pretty::~Pretty() = default;

Pretty& Pretty::open(Box kind, int indent) {
  impl_->open_box(indent, kind_of(kind));
  return *this;
}

Pretty& Pretty::close() {
  impl_->close_box();
  return *this;
}

Pretty& Pretty::text(std::string_view s) {
  std::size_t start = 0;
  for (std::size_t nl; (nl = s.find('\n', start)) != std::string_view::npos; start = nl + 1) {
    impl_->print_string(s.substr(start, nl - start));
    impl_->force_newline();
  }
  impl_->print_string(s.substr(start));
  return *this;
}

Pretty& Pretty::brk(int spaces, int offset) {
  impl_->print_break(spaces, offset);
  return *this;
}

Pretty& Pretty::newline() {
  impl_->force_newline();
  return *this;
}

std::string Pretty::finish() { return impl_->flush(); }

std::string wrap_words(std::string_view text, int margin, int indent) {
  // Format.pp_print_text: every space is a break hint, every line feed a
  // forced new line.
  Pretty pp(margin);
  pp.open(Pretty::Box::hov, indent);
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ' ' && text[i] != '\n') continue;
    // Two spaces in a row give an empty text between two breaks, so both spaces survive when the
    // line has room.
    pp.text(text.substr(start, i - start));
    if (text[i] == ' ')
      pp.brk(1, 0);
    else
      pp.newline();
    start = i + 1;
  }
  if (start < text.size()) pp.text(text.substr(start));
  pp.close();
  return pp.finish();
}

}  // namespace base
