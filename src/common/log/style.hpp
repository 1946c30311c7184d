// Terminal styling of standard output and standard error: whether ANSI
// escape sequences are written on each stream, and styled text.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace logs::style {

enum class Stream { out, err };
enum class Attr { bold, underline, red, green, yellow, blue, magenta, cyan, bg_black };
// "--color=WHEN": auto styles a stream only when it is a terminal and TERM
// allows it.
enum class Choice { auto_, always, never };

void set_ansi(Stream stream, bool on);
bool is_ansi(Stream stream);
// Sets both streams from a choice.
void apply(Choice choice);

// The text wrapped in the attributes and a reset when the stream is styled,
// else the text unchanged.
std::string styled(Stream stream, std::string_view text, std::initializer_list<Attr> attrs);

}  // namespace logs::style
