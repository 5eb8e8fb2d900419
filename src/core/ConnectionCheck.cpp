#include "core/ConnectionCheck.h"

#include <array>
#include <optional>

#include "core/PortAccessHint.h"
#include "core/UpdaterCore.h"
#include "serial/Console.h"

namespace {

void ShowNoSingleDevice(UpdaterCore& core, MonitorView& view, std::int32_t number) {
    core.DeviceReady = false;
    view.SetProgressPosition(0);
    view.SetUpdateButtonEnabled(false);
    core.comPort.Close();
    core.comPort.SetPort("");
    view.SetStatusText(number == -1 ? "ERROR: Multiple MERVIX found" : "MERVIX not detected");
    view.SetAccessHint("");
}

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
        if (failure.AccessDenied()) accessHint = PortAccessHint(core.comPort.Port());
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

void ConnectionAttempt(UpdaterCore& core, MonitorView& view, const DevicePort& device) {
    std::string accessHint;
    std::optional<VersionReply> reply;
    if (OpenDevicePort(core, view, device.name, accessHint)) reply = QueryVersion(core);
    const std::string& port = core.comPort.Port();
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
    if (core.AllowDowngrade || OlderThanCarried(core, *reply)) view.SetUpdateButtonEnabled(true);
}

void RunCheck(UpdaterCore& core, MonitorView& view) {
    DevicePort device;
    const bool listChanged = core.lookup.FindDevicePort(device);
    if (device.number <= 0) {
        ShowNoSingleDevice(core, view, device.number);
    } else if (AttemptDue(core, device, listChanged)) {
        ConnectionAttempt(core, view, device);
    }
}

}  // namespace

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
