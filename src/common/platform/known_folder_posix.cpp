// POSIX has no known-folder service; the ProgramData environment variable
// stands in for it, so that both outcomes can be produced on any host.
#include "common/platform/known_folder.hpp"

#include "common/platform/env.hpp"

namespace platform::known_folder {

base::Result<std::string> program_data() {
  auto value = env::get("ProgramData");
  if (!value || value->empty())
    return base::fail("the ProgramData folder is not known: ProgramData is unset or empty");
  return *value;
}

}  // namespace platform::known_folder
