#pragma once

#include "cli/Arguments.h"
#include "cli/Report.h"
#include "core/ExitCode.h"

// "verify": the device's flash compared with the image by checksum, nothing
// written; with --all every attached device, each by its own worker. 0 when
// every flash holds the image.
ExitCode RunVerifyCommand(const CliArguments& arguments, Report& report);
