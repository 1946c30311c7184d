#include "installer/components/opam_common.hpp"

#include <variant>

#include "common/base/strings.hpp"
#include "common/platform/env.hpp"
#include "common/platform/exe_lookup.hpp"
#include "common/platform/process.hpp"
#include "installer/api/abi_v2.hpp"

namespace opam_common {

std::string opam_share_abi(const velq_install_api::context::t& ctx) {
  if (velq_install_api::abi_v2::word_size(ctx.target_abi) > 32)
    return ctx.path_eval("%{staging-opam64:share-abi}%");
  return ctx.path_eval("%{staging-opam32:share-abi}%");
}

namespace os::windows {

base::Result<std::string> find_powershell(std::optional<std::string_view> path_value) {
  for (const char* name : {"pwsh", "powershell"})
    if (auto found = platform::find_executable(name, path_value)) return *found;
  return base::fail("Neither pwsh nor powershell was found on the PATH");
}

base::Result<std::vector<std::string>> dos83_command(std::string_view comspec,
                                                     std::string_view path) {
  // Inside the command processor's line a '%' would expand a variable and a
  // '"' or a line end would end the path early. A path with a blank is
  // passed in double quotes, inside which the command processor takes
  // "&|<>^()" as they are; a bare path would run or redirect with them.
  const bool quoted = path.find_first_of(" \t") != std::string_view::npos;
  if (path.find_first_of("%\"\r\n") != std::string_view::npos ||
      (!quoted && path.find_first_of("&|<>^()") != std::string_view::npos))
    return base::failf("The path {} cannot be given to the command processor safely", path);
  return std::vector<std::string>{std::string(comspec), "/C", "for", "%i",    "in",  "(",
                                  std::string(path),    ")",  "do",  "@echo", "%~si"};
}

base::Result<std::string> get_dos83_short_path(std::string_view path) {
  const auto comspec = platform::env::get("COMSPEC");
  if (!comspec) return std::unexpected(platform::env::undefined("COMSPEC"));
  auto argv = VELQ_TRY(dos83_command(*comspec, path));
  platform::process::Options options;
  options.capture_stdout = true;
  const auto run = platform::process::run(argv, options);
  if (const auto* failed = std::get_if<platform::process::Could_not_start>(&run.outcome))
    return base::fail(failed->reason);
  const auto code = platform::process::exit_code_of(run.outcome);
  if (code != 0)
    return base::failf("{} exited with status {} while shortening {}", *comspec, code.value_or(-1),
                       path);
  return base::trim(run.output);
}

}  // namespace os::windows

}  // namespace opam_common
