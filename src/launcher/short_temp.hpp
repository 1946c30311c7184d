// TEMP and TMP set to the short (8.3) form of the temporary directory when
// an MSYS2 directory is known, so that the MSYS2 tools never see a space in
// them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/path.hpp"
#include "common/base/result.hpp"
#include "launcher/env_access.hpp"

namespace with_velq {

// The directory to shorten: TEMP when set (rule 1), else TMP (rule 2), else
// <MSYS2 directory>/tmp (rule 3).
struct Temp_choice {
  int rule;
  std::string value;
};
Temp_choice choose_temp_dir(const Env& env, std::string_view msys2_dir);

// The short form of an existing directory, white space around it removed.
base::Result<std::string> get_dos83_short_path(std::string_view dir);

// Without an MSYS2 directory: the list with two empty strings in front and
// nothing changed. Otherwise the chosen directory is created when missing,
// TEMP and TMP both set to its short form, and the list returned with that
// form twice in front.
base::Result<std::vector<std::string>> set_tempvar_entries(
    const std::vector<std::string>& keys, const std::optional<std::string>& msys2_dir,
    Env& env = process_env());
// The same with the installation's MSYS2 directory.
base::Result<std::vector<std::string>> set_tempvar_entries(const std::vector<std::string>& keys);

}  // namespace with_velq
