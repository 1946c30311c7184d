// Small string helpers: splitting, trimming, ASCII case, joining.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// Cuts at every occurrence of `sep` (not empty); empty pieces are kept, so
// "a;;b;" gives {"a", "", "b", ""} and "" gives {""}.
std::vector<std::string> split(std::string_view text, std::string_view sep);

// Cuts at the first occurrence of `sep`; false when it does not occur.
bool split_once(std::string_view text, std::string_view sep, std::string& left, std::string& right);

std::string join(const std::vector<std::string>& pieces, std::string_view sep);

// Removes leading and trailing ASCII whitespace (space, \t, \n, \v, \f, \r).
std::string trim(std::string_view text);

std::string ascii_lowercase(std::string_view text);
std::string ascii_uppercase(std::string_view text);
bool ascii_iequals(std::string_view a, std::string_view b);

std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

// The text itself when it has at most `max_bytes` bytes; else its start, cut
// before a UTF-8 character that would not fit, then "... (N bytes in all)":
// a value from a damaged file stays readable in a message.
std::string shortened(std::string_view text, std::size_t max_bytes = 100);

}  // namespace base
