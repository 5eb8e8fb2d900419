#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/DeviceState.h"
#include "core/ExitCode.h"
#include "core/FirmwareVersion.h"
#include "discovery/DevicePort.h"

// One attached device as the management tools' inventories give it: what the
// system tells of it, what it answered and, after an update of it, how that
// ended and when.
struct InventoryDevice {
    std::string usbPort;
    std::string serialNumber;  // empty where the system does not tell it
    std::string mode;          // "application" or "bootloader"
    std::string model;         // empty when it did not answer
    int hardware = -1;         // -1 when it did not answer
    std::string version;       // "3.30"; empty when it did not answer
    // Whether it runs older firmware than the carried one; a device waiting
    // in its bootloader runs none, which is older. nullopt when unknown.
    std::optional<bool> older;

    struct LastUpdate {
        std::string end;
        ExitCode exitCode = ExitCode::Success;
        std::chrono::system_clock::time_point endedAt;
    };
    std::optional<LastUpdate> lastUpdate;
};

// The whole inventory of one run: the devices in the order of their USB
// ports, and the version the tool carries ("3.33").
struct DeviceInventory {
    std::string carried;
    std::vector<InventoryDevice> devices;
};

// The device as the registry tells it and, when it was asked, what it
// answered (state null when it was not asked).
InventoryDevice InventoryOf(const FoundDevice& device, const DeviceState* state);

// A device after this run's update of it: found now, as the registry tells it
// after the update (null when it is gone), running the version the update
// ended with when that is known; its last update the end named endName with
// code, ended at endedAt.
InventoryDevice InventoryAfterUpdate(const FoundDevice& before, const FoundDevice* now,
                                     const std::optional<FirmwareVersion>& version,
                                     const DeviceState& answered, std::string endName,
                                     ExitCode code, std::chrono::system_clock::time_point endedAt);
