/*
 * Filters log lines by one process-wide level and writes them to standard output or standard
 * error. msg is the path to the streams: it asks enabled, puts header in front, adds the line feed
 * and flushes. The level and the program name are shared state, so a change applies from the next
 * line on.
 */
#include "common/log/log.hpp"

#include <cstdio>

#include "common/log/style.hpp"

namespace logs {
namespace {

std::optional<Level> current_level = Level::warning;

// A static inside a function is built on first use, so the name can be set or read even during
// start-up of other files.
std::string& name_storage() {
  static std::string name;
  return name;
}

style::Attr level_colour(Level level) {
  switch (level) {
    case Level::error:
      return style::Attr::red;
    case Level::warning:
      return style::Attr::yellow;
    case Level::info:
      return style::Attr::blue;
    case Level::debug:
      return style::Attr::green;
    case Level::app:
      break;
  }
  return style::Attr::cyan;
}

void write_and_flush(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

void set_level(std::optional<Level> level) { current_level = level; }

std::optional<Level> level() { return current_level; }

bool enabled(Level level) {
  // Relies on the order of the Level values: at warning, error passes and info does not. Since app
  // comes first, only an empty level silences it.
  return current_level.has_value() && static_cast<int>(level) <= static_cast<int>(*current_level);
}

void set_program_name(std::string_view name) { name_storage() = std::string(name); }

const std::string& program_name() { return name_storage(); }

std::string_view level_word(Level level) {
  switch (level) {
    case Level::app:
      return "APP";
    case Level::error:
      return "ERROR";
    case Level::warning:
      return "WARNING";
    case Level::info:
      return "INFO";
    case Level::debug:
      return "DEBUG";
  }
  return "";
}

std::string header(Level level) {
  if (level == Level::app) return {};
  return program_name() + ": [" +
         style::styled(style::Stream::err, level_word(level), {level_colour(level)}) + "] ";
}

void msg(Level level, std::string_view text) {
  if (!enabled(level)) return;
  // Each line is flushed at once so that standard output and standard error
  // keep their order on a terminal and before a child process writes.
  std::string line = header(level);
  line += text;
  line.push_back('\n');
  write_and_flush(level == Level::app ? stdout : stderr, line);
}

}  // namespace logs
