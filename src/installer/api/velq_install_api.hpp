// The component API library: forward progress, the component interface and
// its context, log configuration, target ABIs, and the file and process
// operations that stop the installer with a clear message when they fail.
#pragma once

#include "installer/api/abi_v2.hpp"
#include "installer/api/chmod_readwrite.hpp"
#include "installer/api/component.hpp"
#include "installer/api/context.hpp"
#include "installer/api/dos2unix.hpp"
#include "installer/api/fatal_exit.hpp"
#include "installer/api/forward_progress.hpp"
#include "installer/api/immediate_fail.hpp"
#include "installer/api/log_config.hpp"
#include "installer/api/log_spawn.hpp"
#include "installer/api/uninstall_path.hpp"
