#pragma once

#include <memory>

#include "core/UpdaterCore.h"
#include "discovery/DeviceLookup.h"
#include "discovery/DeviceRegistry.h"

// The system's device registry and the shared state over it, for a face that
// drives the checks and updates itself. The registry is made first, so it
// sees MERVIX_SYSROOT as it is when this is built.
struct SystemUpdaterCore {
    SystemUpdaterCore() : registry(CreateSystemRegistry()), core(*registry) {}
    explicit SystemUpdaterCore(std::unique_ptr<DeviceRegistry> given)
        : registry(std::move(given)), core(*registry) {}

    std::unique_ptr<DeviceRegistry> registry;
    UpdaterCore core;
};
