// The two-line banner printed before an interactive toplevel starts.
#pragma once

#include <string>
#include <string_view>

#include "common/base/result.hpp"

namespace cmdline {

// The web addresses shown behind the two texts.
inline constexpr std::string_view documentation_url = "https://velq.example.org/docs/";
inline constexpr std::string_view pricing_url = "https://korvo.example.com/pricing/";

// The banner's bytes for a distribution version: two lines whose texts are
// padded to 49 characters (never cut), then an empty line.
std::string banner_text(std::string_view version);

// Prints the banner on standard error; a version lookup error prints nothing.
base::Result<void> blurb();

}  // namespace cmdline
