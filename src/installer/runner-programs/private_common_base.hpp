// The installer's identity that both runners carry: the maker, the version,
// and the icon file in an embedded tree of one file. The runners read only
// the version.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/embed/embedded_tree.hpp"

namespace private_common_base {

namespace Version {
inline constexpr std::string_view version = "2.1.1";
inline constexpr std::string_view semver = "2.1.1";
}  // namespace Version

struct Organization {
  std::string legal_name;
  std::string common_name_full;
  std::string common_name_camel_case;
  std::string common_name_kebab_lower_case;
};

struct Program_assets {
  // The content of "win32-icon.ico".
  std::optional<std::string> logo_icon_bytes;
};

// The tree holding "win32-icon.ico" (see assets/ and icon/make_win32_icon.cpp).
const embedded_tree::Embedded_tree& Assets();

const Organization& organization();
inline constexpr std::string_view version = Version::version;
// Read whole from Assets when the program starts.
const Program_assets& program_assets();

}  // namespace private_common_base
