#include "core/ConnectionCheck.h"

#include <algorithm>
#include <array>
#include <optional>

#include "common/OutsideText.h"
#include "core/PortAccessHint.h"
#include "core/UpdaterCore.h"
#include "core/VersionReply.h"
#include "serial/Console.h"
#include "serial/Deadline.h"

namespace {

DeviceState StateOf(StateKind kind, const std::string& port = {}) {
    DeviceState state;
    state.kind = kind;
    state.port = port;
    return state;
}

void ForgetPort(UpdaterCore& core) {
    core.deviceReady = false;
    core.bootloaderPort.clear();
    core.comPort.Close();
    core.comPort.SetPort("");
}

// Permission is told apart from absence: a list that cannot be read sends
// the user to the rights, not to the cable.
DeviceState RegistryUnreadable(UpdaterCore& core) {
    ForgetPort(core);
    DeviceState state = StateOf(StateKind::RegistryUnreadable);
    state.accessHint = RegistryAccessHint();
    return state;
}

DeviceState NoSingleDevice(UpdaterCore& core, StateKind kind) {
    ForgetPort(core);
    return StateOf(kind);
}

bool AttemptDue(UpdaterCore& core, const DevicePort& device, bool listChanged) {
    const std::string& current = core.comPort.Port();
    if (!current.empty() && (!core.deviceReady || !core.comPort.Connected())) return true;
    return listChanged && current != device.name;
}

// Setting a new name on an open port reopens it, so both calls can fail.
bool OpenDevicePort(UpdaterCore& core, const std::string& name, std::string& accessHint) {
    try {
        core.comPort.SetPort(name);
        core.comPort.Open();
        return true;
    } catch (const ComPortError& failure) {
        if (failure.AccessDenied()) accessHint = PortAccessHint(PrintableText(core.comPort.Port()));
    }
    core.comPort.SetConnected(false);
    core.deviceReady = false;
    return false;
}

// The reply is everything after the echo up to the first carriage return; a
// line that does not fit the buffer fails like a missing byte.
std::optional<VersionReply> QueryVersion(UpdaterCore& core) {
    if (!SendConsoleCommand(core, "ver;", 0)) return std::nullopt;
    // One more byte than the reply may take, for the NUL behind the line.
    std::array<char, VersionReplyBufferSize + 1> buffer{};
    if (!ReadReplyLine(core, buffer.data(), buffer.size(), VersionReplyByteTimeoutMs))
        return std::nullopt;
    // Found by its carriage return, not by the NUL: the line may hold NULs.
    const std::string_view line(buffer.data(), buffer.size());
    return ParseVersionReply(line.substr(0, line.find('\r')));
}

// Another updater holds the device's lock: its port is left alone.
bool UpdateInProgressElsewhere(UpdaterCore& core, const FoundDevice& device) {
    if (core.deviceLock.Held()) return false;
    const std::string key = DeviceLockKey(device);
    if (core.lockBeforeConnecting) {
        return core.deviceLock.Acquire(key) == DeviceLockOutcome::HeldByAnother;
    }
    DeviceLock probe;
    return probe.Acquire(key) == DeviceLockOutcome::HeldByAnother;
}

DeviceState ConnectionAttempt(UpdaterCore& core, const FoundDevice& device) {
    if (UpdateInProgressElsewhere(core, device)) {
        // The name stays set, unopened, so that every check tries again.
        ForgetPort(core);
        core.comPort.SetPort(device.port.name);
        return StateOf(StateKind::UpdateInProgress, device.port.name);
    }
    std::string accessHint;
    std::optional<VersionReply> reply;
    if (OpenDevicePort(core, device.port.name, accessHint)) reply = QueryVersion(core);
    DeviceState state = StateOf(StateKind::CannotConnect, core.comPort.Port());
    if (!reply) {
        state.accessHint = accessHint;
        return state;
    }
    core.deviceReady = true;
    core.checkedDevice = device;
    if (core.awaitingReturn) {
        // The device is back: the next updater may have it.
        core.awaitingReturn = false;
        core.deviceLock.Release();
    }
    state.kind = StateKind::Connected;
    state.hardwareType = reply->hardwareType;
    state.version = reply->version;
    state.updateOffered = core.allowDowngrade || (core.offered && reply->version < *core.offered);
    return state;
}

// After an update the device counts only where it was checked, and only once
// it has enumerated anew: the application port it restarted from may still
// be listed for a moment.
DeviceSearch FollowedDevice(UpdaterCore& core, DeviceCheck& check) {
    const UsbLocation& checked = core.checkedDevice.usb;
    check = core.lookup.CheckDevice(core.awaitingReturn ? checked.portPath : std::string());
    DeviceSearch search = check.search;
    if (core.awaitingReturn && search.outcome == DeviceSearchOutcome::Found &&
        !checked.busDevice.empty() && search.device.usb.busDevice == checked.busDevice) {
        search = DeviceSearch{};
    }
    return search;
}

// With no application in sight, a device may be in the middle of another
// updater's update: in its bootloader, or away while it restarts. That is
// told as such, not as a missing device. Nothing when no other updater holds
// a device (this one's own update is not another's). Another updater's lock
// on some other device says nothing about a bootloader nobody holds: that
// device waits for its repair; nor about a device chosen by its USB port,
// which only the lock of that port can tell.
std::optional<DeviceState> UpdateInProgressState(UpdaterCore& core) {
    if (core.deviceLock.Held()) return std::nullopt;
    bool bootloaderListed = false;
    for (const FoundDevice& device : core.lookup.ListDevices().devices) {
        if (device.mode != DeviceMode::Bootloader) continue;
        bootloaderListed = true;
        DeviceLock probe;
        if (probe.Acquire(DeviceLockKey(device)) == DeviceLockOutcome::HeldByAnother) {
            return StateOf(StateKind::UpdateInProgress, device.port.name);
        }
    }
    if (bootloaderListed) return std::nullopt;
    if (const std::string onlyPort = core.lookup.OnlyUsbPort(); !onlyPort.empty()) {
        DeviceLock probe;
        if (probe.Acquire(onlyPort) != DeviceLockOutcome::HeldByAnother) return std::nullopt;
    } else if (!AnyDeviceLockHeld()) {
        return std::nullopt;
    }
    return StateOf(StateKind::UpdateInProgress);
}

// A device without a working application waits in its bootloader: it is
// told as such and offered the update whatever its version, without opening
// its port (the bootloader has no console to ask).
DeviceState WaitingBootloader(UpdaterCore& core, const FoundDevice& bootloader) {
    ForgetPort(core);
    core.bootloaderPort = bootloader.port.name;
    core.checkedDevice = bootloader;
    DeviceState state = StateOf(StateKind::Bootloader, bootloader.port.name);
    state.updateOffered = true;
    return state;
}

DeviceState RunCheck(UpdaterCore& core) {
    DeviceCheck check;
    const DeviceSearch search = FollowedDevice(core, check);
    switch (search.outcome) {
        case DeviceSearchOutcome::RegistryUnreadable:
            return RegistryUnreadable(core);
        case DeviceSearchOutcome::Several:
            return NoSingleDevice(core, StateKind::Several);
        case DeviceSearchOutcome::NotFound: {
            if (std::optional<DeviceState> elsewhere = UpdateInProgressState(core)) {
                ForgetPort(core);
                return *elsewhere;
            }
            const DeviceSearch bootloader = core.lookup.FindDevice(
                DeviceMode::Bootloader, core.awaitingReturn ? core.checkedDevice.usb.portPath : "");
            if (bootloader.outcome == DeviceSearchOutcome::Found)
                return WaitingBootloader(core, bootloader.device);
            return NoSingleDevice(core, bootloader.outcome == DeviceSearchOutcome::Several
                                            ? StateKind::Several
                                            : StateKind::NotDetected);
        }
        case DeviceSearchOutcome::Found:
            break;
    }
    const DevicePort& device = search.device.port;
    // The offer made to a device in its bootloader is not the version rule's:
    // the application that has come back is judged afresh.
    const bool wasBootloader = !core.bootloaderPort.empty();
    core.bootloaderPort.clear();
    if (AttemptDue(core, device, check.listChanged)) return ConnectionAttempt(core, search.device);
    DeviceState state = core.state;
    if (wasBootloader) state.updateOffered = false;
    return state;
}

// How a written update ended once the wait for the device is over: back
// with the version written (any version for an image of unknown version),
// back with another, or not back at all, with the status it was last seen in.
UpdateOutcome ReturnEnd(const UpdaterCore& core, bool answered) {
    UpdateOutcome outcome;
    outcome.writtenKnown = core.offered.has_value();
    outcome.written = core.offered.value_or(FirmwareVersion{});
    outcome.returned = core.state.version;
    if (!answered || core.state.kind != StateKind::Connected) {
        outcome.end = UpdateEnd::NotReturned;
        outcome.returned = {};
        outcome.detail = StatusSentence(core.state);
    } else if (core.offered && core.state.version != *core.offered) {
        outcome.end = UpdateEnd::WrongVersion;
    } else {
        outcome.end = UpdateEnd::Updated;
    }
    return outcome;
}

}  // namespace

std::string DeviceLockKey(const FoundDevice& device) {
    return device.usb.portPath.empty() ? device.port.name : device.usb.portPath;
}

CheckResult RunConnectionCheck(UpdaterCore& core) {
    const bool awaiting = core.awaitingReturn;
    core.nextCheckInMs = CheckIntervalMs;
    try {
        core.state = RunCheck(core);
    } catch (...) {
        // The monitor must keep running whatever a port call throws; the
        // next check finds the state from scratch.
    }
    CheckResult result;
    result.state = core.state;
    if (awaiting && !core.awaitingReturn) {
        // The connection attempt found the device back.
        result.returnEnd = ReturnEnd(core, true);
    } else if (core.awaitingReturn && DeadlineReached(core.returnDeadline)) {
        core.awaitingReturn = false;
        core.deviceLock.Release();
        result.returnEnd = ReturnEnd(core, false);
    }
    result.nextCheckInMs = core.nextCheckInMs;
    if (core.awaitingReturn) {
        const auto untilDeadline =
            std::max<std::int64_t>(PortFaultRecheckMs, MillisecondsUntil(core.returnDeadline));
        result.nextCheckInMs =
            static_cast<int>(std::min<std::int64_t>(result.nextCheckInMs, untilDeadline));
    }
    return result;
}
