#pragma once

#include <string>
#include <vector>

#include "SimDevice.h"
#include "core/ConnectionCheck.h"
#include "core/DeviceState.h"
#include "core/SystemUpdaterCore.h"
#include "core/UpdaterCore.h"

// The connection check over the real port and the real lookup, pointed at
// a simulated device. The carried firmware is 3.33. Members are built in
// order: the simulator first, as the registry reads its root.
class MonitorRig {
  public:
    explicit MonitorRig(SimOptions options = {});
    ~MonitorRig();

    // Runs one check; returns how long it took in milliseconds. What it
    // found is in view and last.
    long long Check();
    // The "ver;" queries device `device` has received. The simulator records
    // a command a moment after its last byte, so this waits (up to 5 s) for
    // `expected` of them, then a little longer for any surplus.
    int VersionQueries(int expected, int device = 0) const;
    // All commands device `device` has received, once the record has settled.
    std::size_t SettledCommandCount(int device = 0) const;

    SimDevice sim;
    const bool started;
    SystemUpdaterCore updater;
    UpdaterCore& core = updater.core;
    CheckResult last;
    // What the last check found, read the way a face draws it.
    struct {
        DeviceState state;
        std::string statusText;
        bool updateButtonEnabled = false;
        std::string accessHint;
    } view;
};
