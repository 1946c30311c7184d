/*
 * Checks the argument pair for each level and each styling choice, comparing whole vectors so that
 * the order and the number of arguments count too.
 */
#include "installer/api/log_config.hpp"

#include <gtest/gtest.h>

namespace lc = velq_install_api::log_config;

namespace {

TEST(LogConfig, ToArgsTable) {
  struct Row {
    std::optional<lc::Style_renderer> renderer;
    std::optional<logs::Level> level;
    std::vector<std::string> args;
  };
  // Each argument depends on one setting alone, so six rows cover the levels and styles without
  // listing every combination.
  const Row rows[] = {
      {std::nullopt, std::nullopt, {"--verbosity=quiet", "--color=auto"}},
      {lc::Style_renderer::Ansi, logs::Level::debug, {"--verbosity=debug", "--color=always"}},
      {lc::Style_renderer::None, logs::Level::app, {"--verbosity=app", "--color=never"}},
      {std::nullopt, logs::Level::error, {"--verbosity=error", "--color=auto"}},
      {std::nullopt, logs::Level::warning, {"--verbosity=warning", "--color=auto"}},
      {std::nullopt, logs::Level::info, {"--verbosity=info", "--color=auto"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0] + " " + row.args[1]);
    EXPECT_EQ(lc::to_args(lc::create(row.renderer, row.level)), row.args);
  }
}

}  // namespace
