#pragma once

#include "cli/Arguments.h"
#include "cli/ImageChoice.h"
#include "cli/Report.h"
#include "core/ExitCode.h"

// "status": one connection check, its status text and the update offer.
ExitCode RunStatusCommand(const CliArguments& arguments, Report& report);

// "update": the check, the version rule, the update procedure, then the wait
// for the device's return with the carried version.
ExitCode RunUpdateCommand(const CliArguments& arguments, Report& report);

// "update --all": every attached device, each by its own worker, then one
// summary line per device; 0 only when every device runs the image's version.
ExitCode RunUpdateAll(const CliArguments& arguments, const ImageChoice& choice, Report& report);

// "list": every device attached, with model and version where it answers.
ExitCode RunListCommand(const CliArguments& arguments, Report& report);
