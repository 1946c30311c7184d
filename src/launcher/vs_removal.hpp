// Removal of an inherited Microsoft compiler set-up (a Visual Studio
// developer prompt's variables and PATH entries) before the launcher detects
// or loads its own.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/env_map.hpp"
#include "common/base/path.hpp"
#include "common/base/result.hpp"
#include "launcher/env_access.hpp"

namespace with_velq {

inline constexpr std::array<std::string_view, 28> microsoft_visual_studio_vars = {
    "DevEnvDir",
    "ExtensionSdkDir",
    "Framework40Version",
    "FrameworkDir",
    "Framework64",
    "FrameworkVersion",
    "FrameworkVersion64",
    "INCLUDE",
    "LIB",
    "LIBPATH",
    "UCRTVersion",
    "UniversalCRTSdkDir",
    "VCIDEInstallDir",
    "VCINSTALLDIR",
    "VCToolsInstallDir",
    "VCToolsRedistDir",
    "VCToolsVersion",
    "VisualStudioVersion",
    "VS140COMNTOOLS",
    "VS150COMNTOOLS",
    "VS160COMNTOOLS",
    "VSINSTALLDIR",
    "WindowsLibPath",
    "WindowsSdkBinPath",
    "WindowsSdkDir",
    "WindowsSDKLibVersion",
    "WindowsSdkVerBinPath",
    "WindowsSDKVersion",
};

inline constexpr std::array<std::string_view, 3> cmake_vars = {
    "MSVS_PREFERENCE", "CMAKE_GENERATOR_RECOMMENDED", "CMAKE_GENERATOR_INSTANCE_RECOMMENDED"};

// Compared exactly: the developer prompt writes these names in upper case.
inline constexpr std::string_view vscmd_prefix = "VSCMD_";

// Whether a PATH entry is one of Visual Studio's tool directories (ASCII
// letter case ignored on Windows).
bool is_microsoft_visual_studio_entry(std::string_view entry,
                                      base::PathStyle style = base::host_style);

// A PATH value without its empty entries and its Visual Studio entries.
std::string prune_path_value_of_microsoft_visual_studio(std::string_view path_value,
                                                        base::PathStyle style = base::host_style);

// The names that begin with "VSCMD_", in ascending order.
std::vector<std::string> vscmd_variable_names(const base::EnvMap& env);

base::Result<void> prune_path_of_microsoft_visual_studio(Env& env = process_env());
base::Result<void> remove_microsoft_visual_studio_entries(Env& env = process_env());

}  // namespace with_velq
