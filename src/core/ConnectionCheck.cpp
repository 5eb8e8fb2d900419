#include "core/ConnectionCheck.h"

#include <array>
#include <optional>

#include "common/OutsideText.h"
#include "core/PortAccessHint.h"
#include "core/UpdaterCore.h"
#include "serial/Console.h"

namespace {

void ForgetPort(UpdaterCore& core, MonitorView& view) {
    core.DeviceReady = false;
    core.BootloaderPort.clear();
    view.SetProgressPosition(0);
    view.SetUpdateButtonEnabled(false);
    core.comPort.Close();
    core.comPort.SetPort("");
}

// Permission is told apart from absence: a list that cannot be read sends
// the user to the rights, not to the cable.
void ShowRegistryUnreadable(UpdaterCore& core, MonitorView& view) {
    ForgetPort(core, view);
    view.SetStatusText(RegistryUnreadableStatus);
    view.SetAccessHint(RegistryAccessHint());
}

void ShowNoSingleDevice(UpdaterCore& core, MonitorView& view, std::int32_t number) {
    ForgetPort(core, view);
    view.SetStatusText(number == -1 ? "ERROR: Multiple MERVIX found" : "MERVIX not detected");
    view.SetAccessHint("");
}

}  // namespace

std::string BootloaderStatusText(const std::string& port) {
    return "MERVIX bootloader on " + port + " - firmware missing";
}

namespace {

bool AttemptDue(UpdaterCore& core, const DevicePort& device, bool listChanged) {
    const std::string& current = core.comPort.Port();
    if (!current.empty() && (!core.DeviceReady || !core.comPort.Connected())) return true;
    return listChanged && current != device.name;
}

// Setting a new name on an open port reopens it, so both calls can fail.
bool OpenDevicePort(UpdaterCore& core, MonitorView& view, const std::string& name,
                    std::string& accessHint) {
    try {
        core.comPort.SetPort(name);
        core.comPort.Open();
        return true;
    } catch (const ComPortError& failure) {
        if (failure.AccessDenied()) accessHint = PortAccessHint(PrintableText(core.comPort.Port()));
    }
    core.comPort.SetConnected(false);
    core.DeviceReady = false;
    view.SetProgressPosition(0);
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
    const VersionReply reply = ParseVersionReply(line.substr(0, line.find('\r')));
    if (!reply.Complete()) return std::nullopt;
    return reply;
}

bool OlderThanCarried(const UpdaterCore& core, const VersionReply& reply) {
    return reply.major < core.FirmwareMajor ||
           (reply.major == core.FirmwareMajor && reply.minor < core.FirmwareMinor);
}

// Another updater holds the device's lock: its port is left alone.
bool UpdateInProgressElsewhere(UpdaterCore& core, const FoundDevice& device) {
    if (core.deviceLock.Held()) return false;
    const std::string key = DeviceLockKey(device);
    if (core.LockBeforeConnecting) {
        return core.deviceLock.Acquire(key) == DeviceLockOutcome::HeldByAnother;
    }
    DeviceLock probe;
    return probe.Acquire(key) == DeviceLockOutcome::HeldByAnother;
}

void ConnectionAttempt(UpdaterCore& core, MonitorView& view, const FoundDevice& device) {
    if (UpdateInProgressElsewhere(core, device)) {
        // The name stays set, unopened, so that every check tries again.
        ForgetPort(core, view);
        core.comPort.SetPort(device.port.name);
        view.SetStatusText("MERVIX on " + PrintableText(device.port.name) + UpdateInProgressEnd);
        view.SetAccessHint("");
        return;
    }
    std::string accessHint;
    std::optional<VersionReply> reply;
    if (OpenDevicePort(core, view, device.port.name, accessHint)) reply = QueryVersion(core);
    const std::string port = PrintableText(core.comPort.Port());
    if (!reply) {
        view.SetStatusText("MERVIX on " + port + " - cannot connect");
        view.SetUpdateButtonEnabled(false);
        view.SetAccessHint(accessHint);
        return;
    }
    view.SetDeviceVersion(*reply);
    view.SetStatusText("MERVIX" + ModelSuffix(reply->hardwareType) + " v" +
                       std::to_string(reply->major) + "." + std::to_string(reply->minor) + " on " +
                       port + " - connected");
    view.SetAccessHint("");
    core.DeviceReady = true;
    core.checkedDevice = device;
    if (core.AwaitingReturn) {
        // The device is back: the next updater may have it.
        core.AwaitingReturn = false;
        core.deviceLock.Release();
    }
    if (core.AllowDowngrade || OlderThanCarried(core, *reply)) view.SetUpdateButtonEnabled(true);
}

// After an update the device counts only where it was checked, and only once
// it has enumerated anew: the application port it restarted from may still
// be listed for a moment.
DeviceSearch FollowedDevice(UpdaterCore& core, DeviceCheck& check) {
    if (core.AwaitingReturn && DeadlineReached(core.returnDeadline)) {
        core.AwaitingReturn = false;
        core.deviceLock.Release();
    }
    const UsbLocation& checked = core.checkedDevice.usb;
    check = core.lookup.CheckDevice(core.AwaitingReturn ? checked.portPath : std::string());
    DeviceSearch search = check.search;
    if (core.AwaitingReturn && search.outcome == DeviceSearchOutcome::Found &&
        !checked.busDevice.empty() && search.device.usb.busDevice == checked.busDevice) {
        search = DeviceSearch{};
    }
    return search;
}

// With no application in sight, a device may be in the middle of another
// updater's update: in its bootloader, or away while it restarts. That is
// shown as such, not as a missing device. Nothing when no other updater
// holds a device (this one's own update is not another's).
std::optional<std::string> UpdateInProgressSubject(UpdaterCore& core) {
    if (core.deviceLock.Held()) return std::nullopt;
    for (const FoundDevice& device : core.lookup.ListDevices().devices) {
        if (device.mode != DeviceMode::Bootloader) continue;
        DeviceLock probe;
        if (probe.Acquire(DeviceLockKey(device)) == DeviceLockOutcome::HeldByAnother) {
            return "MERVIX on " + PrintableText(device.port.name);
        }
    }
    if (AnyDeviceLockHeld()) return "MERVIX";
    return std::nullopt;
}

// A device without a working application waits in its bootloader: it is
// shown as such and offered the update whatever its version, without opening
// its port (the bootloader has no console to ask).
void ShowWaitingBootloader(UpdaterCore& core, MonitorView& view, const FoundDevice& bootloader) {
    ShowNoSingleDevice(core, view, 0);
    core.BootloaderPort = bootloader.port.name;
    core.checkedDevice = bootloader;
    view.SetStatusText(BootloaderStatusText(PrintableText(bootloader.port.name)));
    view.SetUpdateButtonEnabled(true);
}

void RunCheck(UpdaterCore& core, MonitorView& view) {
    DeviceCheck check;
    const DeviceSearch search = FollowedDevice(core, check);
    if (search.outcome == DeviceSearchOutcome::RegistryUnreadable) {
        ShowRegistryUnreadable(core, view);
        return;
    }
    const DevicePort device = search.Port();
    if (device.number == 0) {
        if (const std::optional<std::string> subject = UpdateInProgressSubject(core)) {
            ForgetPort(core, view);
            view.SetStatusText(*subject + UpdateInProgressEnd);
            view.SetAccessHint("");
            return;
        }
        const DeviceSearch bootloader = core.lookup.FindDevice(
            DeviceMode::Bootloader, core.AwaitingReturn ? core.checkedDevice.usb.portPath : "");
        if (bootloader.outcome == DeviceSearchOutcome::Found) {
            ShowWaitingBootloader(core, view, bootloader.device);
            return;
        }
        if (bootloader.outcome == DeviceSearchOutcome::Several) {
            ShowNoSingleDevice(core, view, -1);
            return;
        }
    }
    if (device.number <= 0) {
        ShowNoSingleDevice(core, view, device.number);
    } else {
        // The offer made to a device in its bootloader is not the version
        // rule's: the application that has come back is judged afresh.
        if (!core.BootloaderPort.empty()) view.SetUpdateButtonEnabled(false);
        core.BootloaderPort.clear();
        if (AttemptDue(core, device, check.listChanged))
            ConnectionAttempt(core, view, search.device);
    }
}

}  // namespace

std::string DeviceLockKey(const FoundDevice& device) {
    return device.usb.portPath.empty() ? device.port.name : device.usb.portPath;
}

void RunConnectionCheck(UpdaterCore& core, MonitorView& view) {
    core.checkTimer.SetEnabled(false);
    core.checkTimer.SetInterval(CheckIntervalMs);
    try {
        RunCheck(core, view);
    } catch (...) {
        // The monitor must keep running whatever a port or view call throws;
        // the next check sets the status from scratch.
    }
    core.checkTimer.SetEnabled(true);
}
