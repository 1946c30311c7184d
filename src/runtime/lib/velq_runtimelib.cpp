/*
 * Reads an integer written in OCaml's syntax into a signed 64-bit value. The sign is stripped
 * first, then the base prefix, and the digits are gathered in an unsigned magnitude that gets its
 * sign last. int_parser turns an empty result into an error quoting the text as it was given, sign
 * and prefix included.
 */
#include "runtime/lib/velq_runtimelib.hpp"

#include <limits>
#include <optional>

#include "common/base/ocaml_escape.hpp"

namespace velq_runtimelib {
namespace {

std::optional<int> digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

std::optional<std::int64_t> parse(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  unsigned base = 10;
  if (s.size() >= 2 && s[0] == '0') {
    switch (s[1]) {
      case 'x':
      case 'X':
        base = 16;
        break;
      case 'o':
      case 'O':
        base = 8;
        break;
      case 'b':
      case 'B':
        base = 2;
        break;
      default:
        break;
    }
    if (base != 10) s.remove_prefix(2);
  }
  // The magnitude may reach 2^63 for the most negative value.
  const std::uint64_t limit =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
  std::uint64_t magnitude = 0;
  bool any_digit = false;
  for (char c : s) {
    if (c == '_' && any_digit) continue;
    auto d = digit_value(c);
    if (!d || static_cast<unsigned>(*d) >= base) return std::nullopt;
    // Tests the bound before multiplying, so the magnitude cannot wrap. With 922337203685477580
    // gathered and a positive limit, a next digit 7 passes, while 8 lowers the quotient to
    // 922337203685477579 and is refused.
    if (magnitude > (limit - static_cast<unsigned>(*d)) / base) return std::nullopt;
    magnitude = magnitude * base + static_cast<unsigned>(*d);
    any_digit = true;
  }
  if (!any_digit) return std::nullopt;
  if (!negative) return static_cast<std::int64_t>(magnitude);
  // 2^63 has no positive int64_t counterpart to negate, so the minimum is returned directly.
  if (magnitude == limit) return std::numeric_limits<std::int64_t>::min();
  return -static_cast<std::int64_t>(magnitude);
}

}  // namespace

base::Result<std::int64_t> int_parser(std::string_view text) {
  if (auto value = parse(text)) return *value;
  return base::failf("could not parse int value from {}", base::ocaml_quoted(text));
}

}  // namespace velq_runtimelib
