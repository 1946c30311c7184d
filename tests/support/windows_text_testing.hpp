// For the tests: reads back files that the tree generator stored in Windows
// form, to compare them with the UTF-8, LF source files they come from.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace windows_text_testing {

enum class Form { bytes, crlf, utf16be };

// The form the scripts' PowerShell and batch files must be stored in.
inline Form expected_form(std::string_view path) {
  if (path.ends_with(".ps1") || path.ends_with(".psm1")) return Form::utf16be;
  if (path.ends_with(".bat")) return Form::crlf;
  return Form::bytes;
}

// CR LF text with LF line ends; none when a CR or a LF stands alone.
inline std::optional<std::string> lf_text(std::string_view crlf) {
  std::string text;
  for (std::size_t i = 0; i < crlf.size(); ++i) {
    if (crlf[i] == '\n') return std::nullopt;
    if (crlf[i] == '\r') {
      if (i + 1 == crlf.size() || crlf[i + 1] != '\n') return std::nullopt;
      ++i;
      text += '\n';
    } else {
      text += crlf[i];
    }
  }
  return text;
}

inline void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

// UTF-16 big-endian text after a byte-order mark, as UTF-8; none without the
// mark, with an odd length or with a lone surrogate.
inline std::optional<std::string> utf8_of_utf16be(std::string_view bytes) {
  if (bytes.size() % 2 != 0 || !bytes.starts_with("\xfe\xff")) return std::nullopt;
  auto unit = [&](std::size_t i) {
    return static_cast<char32_t>((static_cast<unsigned char>(bytes[i]) << 8) |
                                 static_cast<unsigned char>(bytes[i + 1]));
  };
  std::string out;
  for (std::size_t i = 2; i < bytes.size(); i += 2) {
    char32_t c = unit(i);
    if (c >= 0xdc00 && c < 0xe000) return std::nullopt;
    if (c >= 0xd800 && c < 0xdc00) {
      if (i + 2 >= bytes.size()) return std::nullopt;
      const char32_t low = unit(i + 2);
      if (low < 0xdc00 || low >= 0xe000) return std::nullopt;
      c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
      i += 2;
    }
    append_utf8(out, c);
  }
  return out;
}

// The source text (LF line ends) of stored bytes of the given form; none
// when the bytes are not in that form.
inline std::optional<std::string> source_text(std::string_view stored, Form form) {
  if (form == Form::bytes) return std::string(stored);
  if (form == Form::crlf) return lf_text(stored);
  auto text = utf8_of_utf16be(stored);
  if (!text) return std::nullopt;
  return lf_text(*text);
}

// A source file's text with its CR LF line ends (which the generator keeps
// as one line end) made LF.
inline std::string lf_source(std::string_view source) {
  std::string out;
  for (std::size_t i = 0; i < source.size(); ++i)
    if (!(source[i] == '\r' && i + 1 < source.size() && source[i + 1] == '\n')) out += source[i];
  return out;
}

}  // namespace windows_text_testing
