#pragma once

#include <optional>

#include "cli/Arguments.h"
#include "cli/DeviceInventory.h"
#include "cli/Report.h"
#include "core/ExitCode.h"

// The inventory a run leaves for the management tools where the arguments
// name: a Prometheus textfile (--prometheus FILE), the registry
// (--registry-inventory).

// Ends the run (73) before any device is asked when one of those places
// cannot be written, as an unwritable log does; nullopt when all can.
std::optional<ExitCode> RefuseUnwritableInventory(const CliArguments& arguments, Report& report);

// Leaves the inventory in each place; one that cannot be written any more is
// told as a notice, and the run's end stays its own.
void LeaveInventory(const CliArguments& arguments, const DeviceInventory& inventory,
                    Report& report);
