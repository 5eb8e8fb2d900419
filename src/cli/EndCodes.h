#pragma once

#include <string_view>

#include "cli/ExitCode.h"
#include "core/UpdateEnd.h"

// The exit code and the machine-readable name of each end.
ExitCode UpdateExitCode(UpdateEnd end);
std::string_view UpdateEndName(UpdateEnd end);
// For the check's outcomes: Success, NotDetected, MultipleDevices, InBootloader,
// CannotConnect.
std::string_view StatusEndName(ExitCode code);
