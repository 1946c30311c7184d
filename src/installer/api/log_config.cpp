/*
 * Turns an optional log level and an optional styling choice into the two command-line arguments
 * that pass them on, with an absent choice spelled as a word of its own.
 */
#include "installer/api/log_config.hpp"

namespace velq_install_api::log_config {

t create(std::optional<Style_renderer> style_renderer, std::optional<logs::Level> level) {
  return t{style_renderer, level};
}

namespace {

std::string level_name(const std::optional<logs::Level>& level) {
  if (!level) return "quiet";
  switch (*level) {
    case logs::Level::app:
      return "app";
    case logs::Level::error:
      return "error";
    case logs::Level::warning:
      return "warning";
    case logs::Level::info:
      return "info";
    case logs::Level::debug:
      return "debug";
  }
  // Reached only by a value that matches none of the cases, which is then treated as logging off.
  return "quiet";
}

std::string color_choice(const std::optional<Style_renderer>& renderer) {
  if (!renderer) return "auto";
  return *renderer == Style_renderer::Ansi ? "always" : "never";
}

}  // namespace

std::vector<std::string> to_args(const t& config) {
  return {"--verbosity=" + level_name(config.level),
          "--color=" + color_choice(config.style_renderer)};
}

}  // namespace velq_install_api::log_config
