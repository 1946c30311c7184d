// The levelled logger: application lines go to standard output without a
// header; error, warning, info and debug lines go to standard error behind
// "<program base name>: [LEVEL] ".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace logs {

enum class Level { app, error, warning, info, debug };

// nullopt switches logging off. The level starts as warning.
void set_level(std::optional<Level> level);
std::optional<Level> level();
bool enabled(Level level);

// The base name shown in the header; set by the common start-up.
void set_program_name(std::string_view name);
const std::string& program_name();

// "ERROR", "WARNING", "INFO", "DEBUG" ("APP" is never shown).
std::string_view level_word(Level level);
// The header of a line at `level` as it would be written now (styled when
// standard error is), empty for the application level.
std::string header(Level level);

// Writes one message (a final line feed is added) when the level is enabled.
void msg(Level level, std::string_view text);

template <class... A>
void app(fmt::format_string<A...> f, A&&... a) {
  if (enabled(Level::app)) msg(Level::app, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void err(fmt::format_string<A...> f, A&&... a) {
  if (enabled(Level::error)) msg(Level::error, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void warn(fmt::format_string<A...> f, A&&... a) {
  if (enabled(Level::warning)) msg(Level::warning, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void info(fmt::format_string<A...> f, A&&... a) {
  if (enabled(Level::info)) msg(Level::info, fmt::format(f, std::forward<A>(a)...));
}
template <class... A>
void debug(fmt::format_string<A...> f, A&&... a) {
  if (enabled(Level::debug)) msg(Level::debug, fmt::format(f, std::forward<A>(a)...));
}

}  // namespace logs
