// Terminals: is a standard stream a terminal or console, and does TERM allow
// styling.
#pragma once

#include <optional>
#include <string_view>

namespace platform::terminal {

enum class Stream { in, out, err };

bool is_terminal(Stream stream);

// TERM set, not empty and not "dumb".
bool term_allows_styling(std::optional<std::string_view> term);
bool term_allows_styling();

}  // namespace platform::terminal
