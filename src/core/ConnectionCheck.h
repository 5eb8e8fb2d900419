#pragma once

#include <cstddef>
#include <cstdint>

#include "core/DeviceState.h"

class UpdaterCore;

inline constexpr std::size_t VersionReplyBufferSize = 200;
inline constexpr std::int32_t VersionReplyByteTimeoutMs = 100;
inline constexpr int CheckIntervalMs = 1000;

// One run of the once-a-second connection check: looks the device up,
// connects and queries its version when a connection is due, and returns
// what it found (also kept as core.state). When no attempt is due the state
// stays as the last check left it. Never throws; always leaves the check
// timer running, at 1000 ms or at 1 ms after a port fault.
DeviceState RunConnectionCheck(UpdaterCore& core);
