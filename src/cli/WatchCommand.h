#pragma once

#include "cli/Arguments.h"
#include "cli/Report.h"
#include "core/ExitCode.h"

// "watch": runs until a stop signal, telling each device that arrives,
// leaves or changes mode, by its USB port. With --update each device is
// updated as it arrives, concurrently, once per plug; with --record each
// update's end is appended to a file. Ends with a summary and 0 when no
// update failed, else the most serious end as --all ranks them.
ExitCode RunWatchCommand(const CliArguments& arguments, Report& report);
