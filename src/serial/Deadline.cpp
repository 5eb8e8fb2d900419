#include "serial/Deadline.h"

#include <chrono>
#include <thread>

std::int64_t NowMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

Deadline DeadlineAfter(std::int32_t offsetMs) {
    return NowMilliseconds() + static_cast<std::int64_t>(offsetMs);
}

bool DeadlineReached(Deadline deadline) {
    return NowMilliseconds() >= deadline;
}

std::int64_t MillisecondsUntil(Deadline deadline) {
    const std::int64_t left = deadline - NowMilliseconds();
    return left > 0 ? left : 0;
}

void SleepUntil(Deadline deadline) {
    // The deadline is on the same clock, so sleeping until its time point
    // cannot wake early because of a wall-clock jump.
    const auto target = std::chrono::steady_clock::time_point(std::chrono::milliseconds(deadline));
    std::this_thread::sleep_until(target);
}
