#include "cli/DeviceSession.h"

#include <algorithm>

#include "core/ConnectionCheck.h"
#include "serial/Deadline.h"

namespace {

// Between checks while waiting: quick enough to notice the device soon after
// it returns, slow enough to leave the machine alone.
constexpr std::int64_t kRecheckPauseMs = 200;
// While a watch tells when ports come and go: a check in between all the
// same, for a change the watch cannot see.
constexpr std::int64_t kWatchedRecheckMs = 1000;

}  // namespace

DeviceSession::DeviceSession(const std::optional<FirmwareVersion>& offered, bool allowDowngrade)
    : DeviceSession(CreateSystemRegistry(), offered, allowDowngrade) {}

DeviceSession::DeviceSession(std::unique_ptr<DeviceRegistry> registry,
                             const std::optional<FirmwareVersion>& offered, bool allowDowngrade)
    : updater_(std::move(registry)) {
    updater_.core.offered = offered;
    updater_.core.allowDowngrade = allowDowngrade;
}

DeviceState DeviceSession::Check() {
    return RunConnectionCheck(updater_.core).state;
}

std::optional<UpdateOutcome> DeviceSession::WaitForReturn(
    const std::function<void(const DeviceState&)>& onChange, const std::function<bool()>& stop) {
    // Watching from before the first check: a port that comes between a
    // check and the wait after it still ends that wait.
    const std::unique_ptr<DeviceChangeWatch> watch =
        updater_.core.lookup.WatchChanges(PortChanges::Arrivals);
    DeviceState previous = updater_.core.state;
    for (;;) {
        CheckResult check = RunConnectionCheck(updater_.core);
        if (check.state != previous) onChange(check.state);
        previous = check.state;
        if (check.returnEnd) return check.returnEnd;
        if (stop()) return std::nullopt;
        // The check's own pace (at once after a port fault, no later than
        // the return's deadline), but no slower than kRecheckPauseMs.
        const std::int64_t pause = std::min<std::int64_t>(kRecheckPauseMs, check.nextCheckInMs);
        // A check that found no application port to try (the name is
        // cleared) can only see another result once ports come or go.
        if (watch && updater_.core.comPort.Port().empty())
            watch->WaitForChange(std::min<std::int64_t>(kWatchedRecheckMs, check.nextCheckInMs));
        else
            SleepUntil(NowMilliseconds() + pause);
    }
}

void DeviceSession::ReleasePort() {
    try {
        updater_.core.comPort.Close();
    } catch (...) {
        // A port that will not close shows as not connected to the next check.
    }
}
