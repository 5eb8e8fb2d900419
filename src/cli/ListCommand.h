#pragma once

#include "cli/Arguments.h"
#include "cli/Report.h"
#include "core/ExitCode.h"

// "list": every device attached, with model and version where it answers.
ExitCode RunListCommand(const CliArguments& arguments, Report& report);
