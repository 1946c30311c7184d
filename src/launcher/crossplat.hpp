// The launcher's one-file embedded tree: the shell function library from
// which the compiler detection script is built.
#pragma once

#include <string>
#include <string_view>

#include "common/embed/embedded_tree.hpp"

namespace crossplat {

inline constexpr std::string_view library_file = "crossplatform-functions.sh";

// Generated at build time.
const embedded_tree::Embedded_tree& tree();

// The library's whole text.
std::string crossplatfuncs();

}  // namespace crossplat
