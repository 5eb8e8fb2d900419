#include "core/ReplugWait.h"

#include <algorithm>

#include "serial/Deadline.h"

namespace {

// Short enough for a stop to be felt at once, long enough not to keep a
// core busy when the registry cannot tell of changes.
constexpr std::int64_t kLookAgainMs = 250;
constexpr std::int64_t kUnwatchedPauseMs = 50;

}  // namespace

ReplugWatch::ReplugWatch(DeviceLookup& lookup, std::string usbPortPath)
    : lookup_(lookup),
      usbPortPath_(std::move(usbPortPath)),
      // Watching from before the first lookup: no change can slip in between.
      changes_(lookup.WatchChanges(PortChanges::ArrivalsAndDepartures)) {
    const DeviceSearch before = lookup_.FindDevice(DeviceMode::Bootloader, usbPortPath_);
    if (before.outcome == DeviceSearchOutcome::Found) enumeration_ = before.device.usb.busDevice;
    goneOnce_ = before.outcome == DeviceSearchOutcome::NotFound;
}

ReplugWait ReplugWatch::Wait(std::int32_t timeoutMs, const std::function<bool()>& stopRequested) {
    const Deadline deadline = DeadlineAfter(timeoutMs);
    ReplugWait wait;
    for (;;) {
        if (stopRequested()) {
            wait.end = ReplugWaitEnd::Stopped;
            return wait;
        }
        const DeviceSearch now = lookup_.FindDevice(DeviceMode::Bootloader, usbPortPath_);
        if (now.outcome == DeviceSearchOutcome::NotFound) goneOnce_ = true;
        const bool found = now.outcome == DeviceSearchOutcome::Found;
        const bool enumeratedAnew =
            found && !enumeration_.empty() && now.device.usb.busDevice != enumeration_;
        if (found && (goneOnce_ || enumeratedAnew)) {
            wait.end = ReplugWaitEnd::Back;
            wait.port = now.device.port;
            return wait;
        }
        if (DeadlineReached(deadline)) {
            wait.end = ReplugWaitEnd::TimedOut;
            return wait;
        }
        const std::int64_t left = MillisecondsUntil(deadline);
        if (changes_)
            changes_->WaitForChange(std::min(kLookAgainMs, left));
        else
            SleepUntil(NowMilliseconds() + std::min(kUnwatchedPauseMs, left));
    }
}
