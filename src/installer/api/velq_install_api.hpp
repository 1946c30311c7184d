// The component API library: forward progress, the component interface and
// its context, log configuration, target ABIs, and the file and process
// operations that stop the installer with a clear message when they fail.
#pragma once

#include "abi_v2.hpp"
#include "chmod_readwrite.hpp"
#include "component.hpp"
#include "context.hpp"
#include "dos2unix.hpp"
#include "fatal_exit.hpp"
#include "forward_progress.hpp"
#include "immediate_fail.hpp"
#include "log_config.hpp"
#include "log_spawn.hpp"
#include "uninstall_path.hpp"
