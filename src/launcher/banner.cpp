/*
 * Formats the banner and writes it to standard error, looking the version up first so that a
 * failed lookup returns before any output.
 */
#include "launcher/banner.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "runtime/lib/velq_context.hpp"

namespace cmdline {

std::string banner_text(std::string_view version) {
  // Both prefixes are 5 characters, so the addresses align at offset 5 + 49 + 1 = 55.
  return fmt::format("VelQ {:<49} {}\nKorvo{:<49} {}\n\n",
                     fmt::format("{}: Open source. Full-stack OCaml.", version), documentation_url,
                     ": 30 day risk free. C/C++/Java/Swift and OCaml.", pricing_url);
}

base::Result<void> blurb() {
  auto version = VELQ_TRY(velq_context::get_velqversion_or_default());
  const std::string text = banner_text(version);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  return {};
}

}  // namespace cmdline
