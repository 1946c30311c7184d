// What every fuzz target shares: the input as text, and a check that ends
// the run (so that libFuzzer keeps the input) when a property fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input cut at NUL bytes: "a\0\0b" gives {"a", "", "b"}.
inline std::vector<std::string> fields(std::string_view text) {
  std::vector<std::string> out;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\0', start);
    out.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

// Prints what failed and the values involved, then aborts.
[[noreturn]] inline void failed(std::string_view what,
                                std::initializer_list<std::string_view> values) {
  std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(what.size()), what.data());
  for (std::string_view v : values) {
    std::fprintf(stderr, "  [");
    for (unsigned char c : v) {
      if (c >= 32 && c < 127 && c != '\\')
        std::fputc(c, stderr);
      else
        std::fprintf(stderr, "\\x%02x", c);
    }
    std::fprintf(stderr, "]\n");
  }
  std::abort();
}

inline void check(bool ok, std::string_view what,
                  std::initializer_list<std::string_view> values = {}) {
  if (!ok) failed(what, values);
}

}  // namespace fuzz
