#pragma once

#include <memory>

#include "core/PlainCheckTimer.h"
#include "core/UpdaterCore.h"
#include "discovery/DeviceLookup.h"
#include "discovery/DeviceRegistry.h"

// The system's device registry, a plain check timer and the shared state over
// them, for a face that drives the checks and updates itself. The registry is
// made first, so it sees MERVIX_SYSROOT as it is when this is built.
struct SystemUpdaterCore {
    SystemUpdaterCore() : registry(CreateSystemRegistry()), core(*registry, timer) {}
    explicit SystemUpdaterCore(std::unique_ptr<DeviceRegistry> given)
        : registry(std::move(given)), core(*registry, timer) {}
    SystemUpdaterCore(bool timerEnabled, int timerIntervalMs)
        : registry(CreateSystemRegistry()),
          timer(timerEnabled, timerIntervalMs),
          core(*registry, timer) {}

    std::unique_ptr<DeviceRegistry> registry;
    PlainCheckTimer timer;
    UpdaterCore core;
};
