#pragma once

#include "cli/Arguments.h"
#include "cli/Report.h"
#include "core/ExitCode.h"

// "status": one connection check, its status text and the update offer.
ExitCode RunStatusCommand(const CliArguments& arguments, Report& report);
