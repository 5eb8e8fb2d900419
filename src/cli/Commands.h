#pragma once

#include "cli/Arguments.h"
#include "cli/ExitCode.h"
#include "cli/Report.h"

// "status": one connection check, its status text and the update offer.
ExitCode RunStatusCommand(const CliArguments& arguments, Report& report);

// "update": the check, the version rule, the update procedure, then the wait
// for the device's return with the carried version.
ExitCode RunUpdateCommand(const CliArguments& arguments, Report& report);

// The carried firmware's version, from the program's version information.
FirmwareVersion CarriedFirmwareVersion();
