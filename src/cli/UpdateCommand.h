#pragma once

#include "cli/Arguments.h"
#include "cli/Report.h"
#include "core/ExitCode.h"

// "update": the check, the version rule, the update procedure, then the wait
// for the device's return with the carried version. With --all every
// attached device, each by its own worker, then one summary line per device;
// 0 only when every device runs the image's version.
ExitCode RunUpdateCommand(const CliArguments& arguments, Report& report);
