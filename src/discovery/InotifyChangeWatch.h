#pragma once

#include <memory>
#include <string>
#include <vector>

#include "discovery/DeviceRegistry.h"

// A DeviceChangeWatch on Linux: entries created or moved into any of the
// given directories count as a change, and with departures also entries
// removed or moved away; a watched directory removed or moved counts too.
// Directories that do not exist are left out; nullptr when none can be
// watched or inotify is unavailable.
std::unique_ptr<DeviceChangeWatch> WatchDirectories(const std::vector<std::string>& directories,
                                                    bool departures);
