/*
 * Puts the ends of a command into words and hands them to the Report with an exit code. ReportEnd
 * and EndStopped report an end and return its code; the other functions build sentences, and those
 * that name or count devices ask the system registry afresh, so they describe what is attached at
 * that moment.
 */
#include "cli/CommandEnds.h"

#include <memory>

#include "cli/DeviceChoice.h"
#include "cli/StopSignals.h"
#include "common/OutsideText.h"
#include "discovery/DeviceLookup.h"

// Has no capital and no full stop because RetryAdvice sets it into the middle of a sentence. The
// extern declaration in the header gives this const external linkage.
const std::string kToolRetry = "run \"mervix-update update\" again";

namespace {

std::string RetryAdvice(const std::string& retry) {
    return " Unplug the device, plug it in again and " + retry + ".";
}

}  // namespace

std::string DeviceOptionFor(const DeviceSession& session) {
    // Tested first, so a session without a port costs no device lookup.
    if (session.UsbPort().empty()) return {};
    const std::unique_ptr<DeviceRegistry> registry = CreateSystemRegistry();
    // With a single device the plain command is enough. The result carries its own leading space,
    // so callers can append it whether or not it is empty.
    if (DeviceLookup(*registry).ListDevices().devices.size() < 2) return {};
    return " --device " + PrintableText(session.UsbPort());
}

std::string ToolRetry(const DeviceSession& session) {
    return "run \"mervix-update update" + DeviceOptionFor(session) + "\" again";
}

ExitCode ReportEnd(Report& report, const UpdateOutcome& outcome, const std::string& retry) {
    const UpdateEndRow& row = RowOf(outcome.end);
    std::string message = row.message(outcome, retry);
    // Added just where the row's message names no remedy, so the user is not given two.
    if (!row.namesRemedy) message += RetryAdvice(retry);
    report.End(row.name, row.exitCode, message);
    return row.exitCode;
}

std::string NoDeviceOn(std::string_view chosenAs) {
    const std::unique_ptr<DeviceRegistry> registry = CreateSystemRegistry();
    const DeviceList list = DeviceLookup(*registry).ListDevices();
    const std::string sentence = "No MERVIX on " + PrintableText(chosenAs) + ".";
    if (list.devices.empty()) return sentence + " None is attached.";
    return sentence + " Attached: " + AttachedDevicesLine(list);
}

std::string AttachedDevicesText() {
    const std::unique_ptr<DeviceRegistry> registry = CreateSystemRegistry();
    DeviceList list = DeviceLookup(*registry).ListDevices();
    // Sorts in place, which is why the list is not const here.
    SortByUsbPort(list.devices);
    std::string text;
    for (const FoundDevice& device : list.devices) {
        // Each line begins with its line break, so the text can follow a colon directly and has no
        // trailing newline; with no devices it is empty.
        text += "\n  " + PrintableText(device.usb.portPath.empty() ? "-" : device.usb.portPath) +
                "  " + (device.mode == DeviceMode::Application ? "application" : "bootloader") +
                "  " + PrintableText(device.port.name);
    }
    return text;
}

std::string NotConnectedSentence(StateKind kind, std::string_view command,
                                 std::string_view chosenAs) {
    if (kind == StateKind::NotDetected && !chosenAs.empty()) return NoDeviceOn(chosenAs);
    if (kind == StateKind::Several) {
        return "More than one MERVIX is attached, so nothing was " + std::string(command) +
               "d:" + AttachedDevicesText() + "\nChoose one with --device PATH, or " +
               std::string(command) + " every one with --all.";
    }
    return NotUpdatedMessage(kind, kToolRetry);
}

ExitCode EndStopped(Report& report, const std::string& sentence) {
    // Read once, so that the exit code and the name in the message belong to the same signal.
    const int signalNumber = StopSignalReceived();
    const ExitCode code = ExitCodeOfSignal(signalNumber);
    report.End(RowOf(UpdateEnd::Interrupted).name, code,
               "Stopped by " + StopSignalName(signalNumber) + ". " + sentence);
    return code;
}
