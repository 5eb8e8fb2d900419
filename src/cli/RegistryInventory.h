#pragma once

#include <string>

#include "cli/DeviceInventory.h"

// The inventory under the updater's registry key, where Configuration
// Manager's hardware inventory reads it: HKLM\SOFTWARE\MERVIX\Updater\Devices,
// one subkey per device named by its USB location path, replaced on each run.
// A device this run did not update keeps the last update recorded for it.
// Windows only; elsewhere both refuse.

// Whether the key can be written, before any device is asked: the system's
// reason when not, empty when it can.
std::string RegistryInventoryRefusal();

// Replaces the devices under the key: the system's reason when it could not,
// empty when written.
std::string WriteRegistryInventory(const DeviceInventory& inventory);
