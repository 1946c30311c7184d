// The logging settings a runner chose, handed on to the programs it starts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/log/log.hpp"

namespace velq_install_api::log_config {

// Terminal styling: ANSI escape sequences, or plain text.
enum class Style_renderer { Ansi, None };

struct t {
  // Absent: not chosen (detected per stream).
  std::optional<Style_renderer> style_renderer;
  // Absent: logging off.
  std::optional<logs::Level> level;
};

t create(std::optional<Style_renderer> style_renderer, std::optional<logs::Level> level);

// Exactly two arguments: "--verbosity=<level>" and "--color=<choice>".
std::vector<std::string> to_args(const t& config);

}  // namespace velq_install_api::log_config
