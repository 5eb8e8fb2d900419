#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/DeviceState.h"
#include "core/UpdateEnd.h"
#include "core/UpdaterCore.h"
#include "discovery/DevicePort.h"

inline constexpr std::size_t VersionReplyBufferSize = 200;
inline constexpr std::int32_t VersionReplyByteTimeoutMs = 100;

// What one connection check found, and when the next one is due.
struct CheckResult {
    DeviceState state;
    // 1000 ms; 1 ms after a port fault; while the device's return is awaited,
    // no later than its deadline.
    int nextCheckInMs = CheckIntervalMs;
    // Set by the check that ends the wait after a written update: Updated,
    // WrongVersion or NotReturned, with the versions and the last status.
    std::optional<UpdateOutcome> returnEnd;
    // As a device thread ran it, for a report of what the window saw: every
    // MERVIX the system listed at this check, in both modes, and when the
    // check began and ended (milliseconds of the thread's steady clock).
    std::vector<FoundDevice> devices;
    std::int64_t startedMs = 0;
    std::int64_t endedMs = 0;
};

// One run of the once-a-second connection check: looks the device up,
// connects and queries its version when a connection is due, and returns
// what it found (the state is also kept as core.state). When no attempt is
// due the state stays as the last check left it. Never throws.
CheckResult RunConnectionCheck(UpdaterCore& core);
