#pragma once

#include "cli/Arguments.h"
#include "cli/ImageChoice.h"
#include "cli/Report.h"
#include "core/ExitCode.h"

// What is done to every device of several at once.
enum class FleetWork { Update, Verify };

// Every attached device at once, one worker each, then one summary line
// per device and the run's end.
ExitCode RunOnEveryDevice(const CliArguments& arguments, const ImageChoice& choice, Report& report,
                          FleetWork work);
