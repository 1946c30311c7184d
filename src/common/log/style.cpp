/*
 * Keeps one on/off flag for each of the two output streams and wraps text in ANSI sequences when
 * the flag of its stream is set. Both flags start as off, so text stays plain until set_ansi or
 * apply turns styling on. styled reads the flag at each call; text styled earlier is not changed
 * by a later switch.
 */
#include "common/log/style.hpp"

#include "common/platform/terminal.hpp"

namespace logs::style {
namespace {

bool ansi_out = false;
bool ansi_err = false;

bool& flag(Stream stream) { return stream == Stream::out ? ansi_out : ansi_err; }

const char* sgr_code(Attr attr) {
  switch (attr) {
    case Attr::bold:
      return "1";
    case Attr::underline:
      return "4";
    case Attr::red:
      return "31";
    case Attr::green:
      return "32";
    case Attr::yellow:
      return "33";
    case Attr::blue:
      return "34";
    case Attr::magenta:
      return "35";
    case Attr::cyan:
      return "36";
    case Attr::bg_black:
      return "40";
  }
  return "0";
}

// Both conditions must hold, and each stream is judged separately: with standard output sent to a
// file, standard error can still be styled.
bool auto_choice(platform::terminal::Stream stream) {
  return platform::terminal::is_terminal(stream) && platform::terminal::term_allows_styling();
}

}  // namespace

void set_ansi(Stream stream, bool on) { flag(stream) = on; }

bool is_ansi(Stream stream) { return flag(stream); }

void apply(Choice choice) {
  switch (choice) {
    case Choice::always:
      set_ansi(Stream::out, true);
      set_ansi(Stream::err, true);
      break;
    case Choice::never:
      set_ansi(Stream::out, false);
      set_ansi(Stream::err, false);
      break;
    case Choice::auto_:
      set_ansi(Stream::out, auto_choice(platform::terminal::Stream::out));
      set_ansi(Stream::err, auto_choice(platform::terminal::Stream::err));
      break;
  }
}

std::string styled(Stream stream, std::string_view text, std::initializer_list<Attr> attrs) {
  // Without attributes the sequence would be "\x1b[m", which is itself a reset, so the text is
  // returned plain.
  if (!is_ansi(stream) || attrs.size() == 0) return std::string(text);
  std::string out = "\x1b[";
  bool first = true;
  for (Attr a : attrs) {
    if (!first) out.push_back(';');
    out += sgr_code(a);
    first = false;
  }
  out.push_back('m');
  out += text;
  out += "\x1b[0m";
  return out;
}

}  // namespace logs::style
