#include "cli/DeviceSession.h"

#include <algorithm>

#include "discovery/DeviceLookup.h"
#include "serial/Deadline.h"

namespace {

// Between checks while waiting: quick enough to notice the device soon after
// it returns, slow enough to leave the machine alone.
constexpr std::int64_t kRecheckPauseMs = 200;

}  // namespace

DeviceSession::DeviceSession(const FirmwareVersion& carried, bool allowDowngrade)
    : registry_(CreateSystemRegistry()), core_(*registry_, timer_) {
    core_.FirmwareMajor = carried.major;
    core_.FirmwareMinor = carried.minor;
    core_.AllowDowngrade = allowDowngrade;
}

DeviceStatus DeviceSession::Check() {
    CheckPortTimerTimer(core_, view_);
    DeviceStatus status;
    status.text = view_.StatusText();
    status.version = ConnectedVersion(status.text);
    status.connected = status.version.has_value();
    status.updateOffered = status.connected && view_.UpdateButtonEnabled();
    status.accessHint = view_.AccessHint();
    return status;
}

DeviceStatus DeviceSession::WaitUntilConnected(
    int timeoutMs, const std::function<void(const DeviceStatus&)>& onChange) {
    const Deadline deadline = DeadlineAfter(timeoutMs);
    std::string previousText = view_.StatusText();
    for (;;) {
        DeviceStatus status = Check();
        if (status.text != previousText) onChange(status);
        previousText = status.text;
        if (status.connected || DeadlineReached(deadline)) return status;
        // A port fault asks for the next check at once (a 1 ms interval).
        const std::int64_t pause = std::min<std::int64_t>(
            {kRecheckPauseMs, timer_.Interval(), MillisecondsUntil(deadline)});
        SleepUntil(NowMilliseconds() + pause);
    }
}

void DeviceSession::ReleasePort() {
    try {
        core_.comPort.Close();
    } catch (...) {
        // A port that will not close shows as not connected to the next check.
    }
}
