#pragma once

#include "cli/Arguments.h"
#include "cli/ImageChoice.h"
#include "cli/Report.h"
#include "core/ExitCode.h"

// "status": one connection check, its status text and the update offer.
ExitCode RunStatusCommand(const CliArguments& arguments, Report& report);

// "update": the check, the version rule, the update procedure, then the wait
// for the device's return with the carried version. With --all every
// attached device, each by its own worker, then one summary line per device;
// 0 only when every device runs the image's version.
ExitCode RunUpdateCommand(const CliArguments& arguments, Report& report);

// "verify": the device's flash compared with the image by checksum, nothing
// written; with --all every attached device, each by its own worker. 0 when
// every flash holds the image.
ExitCode RunVerifyCommand(const CliArguments& arguments, Report& report);

// "list": every device attached, with model and version where it answers.
ExitCode RunListCommand(const CliArguments& arguments, Report& report);
