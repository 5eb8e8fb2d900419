#pragma once

#include <cstdint>

// Millisecond deadlines on one monotonic clock. A deadline is a plain value
// held by the caller; it is only ever compared with later readings of the
// same clock, so the clock's origin does not matter.
using Deadline = std::int64_t;

std::int64_t NowMilliseconds();
Deadline DeadlineAfter(std::int32_t offsetMs);
bool DeadlineReached(Deadline deadline);

// Milliseconds left until the deadline, 0 once it is reached.
std::int64_t MillisecondsUntil(Deadline deadline);

// Blocks in the operating system (no spinning) until the deadline is reached.
void SleepUntil(Deadline deadline);
