// The opam helpers of the components: which opam staging files fit the
// target ABI, and two Windows helpers (PowerShell lookup, DOS 8.3 names).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/result.hpp"
#include "installer/api/context.hpp"

namespace opam_common {

// "%{staging-opam64:share-abi}%" for a 64-bit target ABI, else
// "%{staging-opam32:share-abi}%".
std::string opam_share_abi(const velq_install_api::context::t& ctx);

namespace os::windows {

// "pwsh" on the search path (the process's PATH when none is given), else
// "powershell"; an error when neither is there.
base::Result<std::string> find_powershell(std::optional<std::string_view> path_value = {});

// The command processor's arguments that print the 8.3 form of `path`:
// /C for %i in ( <path> ) do @echo %~si. A path the command processor
// would expand or split is refused: one holding '%', '"' or a line end, or,
// without a blank (which has it quoted), one of "&|<>^()".
base::Result<std::vector<std::string>> dos83_command(std::string_view comspec,
                                                     std::string_view path);

// Runs the command processor named by COMSPEC (an error when it is unset)
// with dos83_command and gives its output trimmed; a non-zero exit status
// is an error.
base::Result<std::string> get_dos83_short_path(std::string_view path);

}  // namespace os::windows

}  // namespace opam_common
