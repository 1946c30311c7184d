// Known folders from the shell. The folder string belongs to the caller,
// also when the call fails, and is released with CoTaskMemFree.
#include "common/platform/known_folder.hpp"

#include <windows.h>

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include "common/platform/win32_text.hpp"

namespace platform::known_folder {

base::Result<std::string> program_data() {
  PWSTR folder = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &folder);
  std::string path;
  if (SUCCEEDED(result) && folder != nullptr) path = win32::to_utf8(folder);
  CoTaskMemFree(folder);
  if (FAILED(result))
    return base::failf("known folder ProgramData: {}",
                       win32::system_message(static_cast<DWORD>(result)));
  return path;
}

}  // namespace platform::known_folder
