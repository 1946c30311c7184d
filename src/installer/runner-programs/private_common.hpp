// The installer's descriptive values beyond the identity of
// private_common_base: the package and program names and what an installed
// program's entry tells about it. Nothing in the runners reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "installer/runner-programs/private_common_base.hpp"

namespace private_common {

using private_common_base::organization;
using private_common_base::program_assets;
using private_common_base::version;

struct Package_name {
  std::string installer_package_name;
};

struct Program_name {
  std::string name_full;
  std::string name_camel_case_nospaces;
  std::string name_kebab_lower_case;
  std::optional<std::string> installation_prefix_camel_case_nospaces;
  std::optional<std::string> installation_prefix_kebab_lower_case;
};

struct Program_info {
  std::optional<std::string> url_info_about;
  std::optional<std::string> url_update_info;
  std::optional<std::string> help_link;
  // The installed size, in bytes.
  std::optional<std::int64_t> estimated_byte_size;
  // The Windows language identifier (1033: English, United States).
  std::optional<int> windows_language_code_id;
  bool embeds_self_uninstaller;
  bool embeds_self_upgrader;
};

const Package_name& package_name();
const Program_name& program_name();
const Program_info& program_info();

}  // namespace private_common
