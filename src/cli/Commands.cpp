#include "cli/Commands.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "bootloader/FirmwareImage.h"
#include "cli/ConsoleUpdateObserver.h"
#include "cli/DeviceSession.h"
#include "cli/EndCodes.h"
#include "cli/ImageChoice.h"
#include "cli/SharedOutput.h"
#include "cli/StopSignals.h"
#include "common/OutsideText.h"
#include "core/UpdateMessages.h"
#include "core/UpdateProcedure.h"
#include "core/VersionResource.h"
#include "discovery/DeviceLookup.h"
#include "discovery/SharedScanRegistry.h"
#include "discovery/UsbPortRegistry.h"

namespace {

constexpr int kReturnWaitMs = 15000;

const std::string kToolRetry = "run \"mervix-update update\" again";
const std::string kRetryAdvice = " Unplug the device, plug it in again and " + kToolRetry + ".";

// The failed end's message in the tool's words; the one that names no remedy
// gets the tool's.
std::string FailureSentence(const UpdateOutcome& outcome) {
    const std::string message = UpdateEndMessage(outcome, kToolRetry);
    if (outcome.end == UpdateEnd::BootloaderNotEntered) return message + kRetryAdvice;
    return message;
}

// The devices attached now, one indented line each, for the message that
// asks to choose one.
std::string AttachedDevicesText() {
    const std::unique_ptr<DeviceRegistry> registry = CreateSystemRegistry();
    const DeviceList list = DeviceLookup(*registry).ListDevices();
    std::string text;
    for (const FoundDevice& device : list.devices) {
        text += "\n  " + PrintableText(device.usb.portPath.empty() ? "-" : device.usb.portPath) +
                "  " + (device.mode == DeviceMode::Application ? "application" : "bootloader") +
                "  " + PrintableText(device.port.name);
    }
    return text;
}

// Why the update could not start, for the three outcomes of the check that
// leave no connection.
std::string NotConnectedSentence(ExitCode code) {
    switch (code) {
        case ExitCode::NotDetected:
            return "No MERVIX was found, so nothing was updated. Plug the device in, wait a "
                   "moment and run \"mervix-update update\" again.";
        case ExitCode::MultipleDevices:
            return "More than one MERVIX is attached, so nothing was updated:" +
                   AttachedDevicesText() +
                   "\nChoose one with --device PATH, or update every one with --all.";
        case ExitCode::UpdateInProgress:
            return "Another window or tool has an update in progress on this device, so its port "
                   "was left alone and nothing was updated. Wait until that update has ended.";
        default:
            return "The device's port could not be opened or the device did not answer, so "
                   "nothing was updated. Close any other program that uses the port, or unplug "
                   "the device and plug it in again, then run \"mervix-update update\" again.";
    }
}

// How one device's update ended, and the version it runs at the end when
// that is known.
struct DeviceEnd {
    ExitCode code = ExitCode::Internal;
    std::optional<FirmwareVersion> version;
};

// A stop signal ends the command where it stands; the sentence says what the
// device was left with.
ExitCode EndStopped(Report& report, const std::string& sentence) {
    const int signalNumber = StopSignalReceived();
    const ExitCode code = StoppedBySignal(signalNumber);
    report.End("interrupted", code, "Stopped by " + StopSignalName(signalNumber) + ". " + sentence);
    return code;
}

std::string UpToDateSentence(const DeviceStatus& status,
                             const std::optional<FirmwareVersion>& image) {
    const std::string sentence = "Nothing was written: the device runs " +
                                 VersionText(*status.version) + " and the image is " +
                                 (image ? VersionText(*image) : std::string("of unknown version")) +
                                 ".";
    return sentence +
           " To write it anyway (the same or an older version), run \"mervix-update update "
           "--downgrade\".";
}

ExitCode ConfirmReturn(DeviceSession& session, Report& report,
                       const std::optional<FirmwareVersion>& written, DeviceEnd& end) {
    report.Notice("Firmware written and verified; waiting up to 15 s for the device to restart.");
    const DeviceStatus back = session.WaitUntilConnected(
        kReturnWaitMs, [&report](const DeviceStatus& status) { report.ReturnStatus(status); },
        [] { return StopSignalReceived() != 0; });
    if (StopSignalReceived() != 0 && !back.connected) {
        return EndStopped(report,
                          "The firmware was written and verified; run \"mervix-update status\" "
                          "to see the device once it has restarted.");
    }
    if (!back.connected) {
        report.End("not-returned", ExitCode::NotReturned,
                   "The firmware was written and verified, but the device did not come back on "
                   "its application port within 15 seconds (last status: \"" +
                       back.text +
                       "\"). Unplug the device, plug it in again and run \"mervix-update "
                       "status\" to see its version.");
        return ExitCode::NotReturned;
    }
    end.version = back.version;
    if (!written) {
        report.End("updated", ExitCode::Success,
                   "Written and verified; the device came back and reports " +
                       VersionText(*back.version) + ".");
        return ExitCode::Success;
    }
    if (*back.version != *written) {
        report.End("wrong-version", ExitCode::NotReturned,
                   "The device came back with firmware " + VersionText(*back.version) +
                       " instead of " + VersionText(*written) + "." + kRetryAdvice);
        return ExitCode::NotReturned;
    }
    report.End("updated", ExitCode::Success,
               "Updated to " + VersionText(*written) + ", confirmed by the device.");
    return ExitCode::Success;
}

// The session of one device, over every port or only over one USB port.
std::unique_ptr<DeviceSession> SessionFor(const std::string& usbPortPath,
                                          const FirmwareVersion& version, bool downgrade,
                                          std::shared_ptr<DeviceRegistry> system = nullptr) {
    if (usbPortPath.empty()) return std::make_unique<DeviceSession>(version, downgrade);
    if (!system) system = CreateSystemRegistry();
    return std::make_unique<DeviceSession>(
        std::make_unique<UsbPortRegistry>(std::move(system), usbPortPath), version, downgrade);
}

// The workers of --all poll for their devices at the same time; within one
// retry pause of the update procedure they share one reading of the system.
constexpr std::chrono::milliseconds kSharedScanAge{20};

// Connects, writes the image when the version rule offers it, and confirms
// the return: the whole update of one device.
DeviceEnd UpdateDevice(DeviceSession& session, const FirmwareImage& image,
                       const std::optional<FirmwareVersion>& version, Report& report) {
    DeviceEnd end;
    // Held from this connection on: a second updater started now finds the
    // device taken, whichever of the two reaches it first.
    session.Core().LockBeforeConnecting = true;
    const DeviceStatus status = session.Check();
    report.Status(status, version);
    if (StopSignalReceived() != 0) {
        end.code = EndStopped(report, "Nothing was sent to the device.");
        return end;
    }
    const ExitCode checked = StatusExitCode(status.text);
    // A device waiting in its bootloader is written to straight away.
    if (checked != ExitCode::Success && checked != ExitCode::InBootloader) {
        report.End(StatusEndName(checked), checked, NotConnectedSentence(checked));
        end.code = checked;
        return end;
    }
    end.version = status.version;
    if (!status.updateOffered && checked == ExitCode::Success) {
        report.End("up-to-date", ExitCode::UpToDate, UpToDateSentence(status, version));
        end.code = ExitCode::UpToDate;
        return end;
    }

    ConsoleUpdateObserver observer(report);
    const UpdateOutcome outcome = RunFirmwareUpdate(session.Core(), image, observer);
    end.version.reset();
    if (outcome.end == UpdateEnd::Interrupted) {
        end.code = EndStopped(report, UpdateEndMessage(outcome, kToolRetry));
        return end;
    }
    if (outcome.end != UpdateEnd::Complete) {
        end.code = UpdateExitCode(outcome.end);
        report.End(UpdateEndName(outcome.end), end.code, FailureSentence(outcome));
        return end;
    }
    session.ReleasePort();
    end.code = ConfirmReturn(session, report, version, end);
    return end;
}

// Most serious first: a device whose flash may be incomplete, then one left
// in its bootloader (a transfer stopped by a signal leaves its device there
// too), then one that was not touched. An image file that cannot be used
// ends the run before any device is touched, so it never ranks here.
// Every stop by a signal (128 + its number) ranks as kStopped.
constexpr ExitCode kStopped = static_cast<ExitCode>(128);
constexpr ExitCode kFailurePriority[] = {
    ExitCode::Internal,
    ExitCode::ChecksumFailed,
    ExitCode::NotAcknowledged,
    ExitCode::NotReturned,
    ExitCode::PortNotOpened,
    ExitCode::NoBootloaderPort,
    ExitCode::InBootloader,
    kStopped,
    ExitCode::BootloaderNotEntered,
    ExitCode::UpdateInProgress,
    ExitCode::CannotConnect,
    ExitCode::NotDetected,
    ExitCode::MultipleDevices,
    ExitCode::UpToDate,
};

int FailureRank(ExitCode code) {
    if (ToInt(code) > ToInt(kStopped)) code = kStopped;
    const auto at = std::find(std::begin(kFailurePriority), std::end(kFailurePriority), code);
    return static_cast<int>(at - std::begin(kFailurePriority));
}

// What one device of several ended with.
struct FleetMember {
    FoundDevice device;
    DeviceEnd end;
    std::string endName;
    bool atImageVersion = false;
};

std::string SummaryText(const FleetMember& member, const std::optional<FirmwareVersion>& image) {
    const std::string port = PrintableText(member.device.port.name);
    if (member.end.code == ExitCode::Success && member.device.mode == DeviceMode::Bootloader) {
        const std::string repaired = "repaired from its bootloader on " + port;
        if (!image) return repaired + "; the device reports " + VersionText(*member.end.version);
        return repaired + ", now runs " + VersionText(*image);
    }
    if (member.end.code == ExitCode::Success) {
        if (!image) return "written; the device reports " + VersionText(*member.end.version);
        return "updated to " + VersionText(*image) + " (" + port + ")";
    }
    if (member.atImageVersion) return "already runs " + VersionText(*image) + " (" + port + ")";
    return "not updated: " + member.endName + ", exit code " +
           std::to_string(ToInt(member.end.code)) + " (" + port + ")";
}

void UpdateMember(FleetMember& member, const ImageChoice& choice, bool downgrade,
                  std::shared_ptr<DeviceRegistry> system, Report report) {
    try {
        std::unique_ptr<DeviceSession> session =
            SessionFor(member.device.usb.portPath, choice.version.value_or(FirmwareVersion{}),
                       downgrade, std::move(system));
        // A device waiting in its bootloader is written to as it is. Its lock
        // is taken before the check: a check that finds no application port
        // takes any lock held by another updater for an update in progress,
        // and the other workers of this run hold theirs. When another updater
        // has this device, the check finds that out and says so.
        if (member.device.mode == DeviceMode::Bootloader)
            session->Core().deviceLock.Acquire(DeviceLockKey(member.device));
        member.end = UpdateDevice(*session, *choice.image, choice.version, report);
    } catch (...) {
        member.end.code = ExitCode::Internal;
        report.End("internal", member.end.code, "internal error while updating this device");
    }
    member.endName = report.EndName();
    member.atImageVersion = member.end.code == ExitCode::Success ||
                            (member.end.code == ExitCode::UpToDate && choice.version &&
                             member.end.version && *member.end.version == *choice.version);
}

// The devices an update of every device concerns: one per USB port. Devices
// whose USB port cannot be told cannot be followed through a restart when
// there are several of them.
std::vector<FleetMember> FleetOf(const DeviceList& list) {
    std::vector<FleetMember> fleet;
    for (const FoundDevice& device : list.devices) {
        FleetMember member;
        member.device = device;
        if (device.usb.portPath.empty() && list.devices.size() > 1) {
            member.end.code = ExitCode::MultipleDevices;
            member.endName = "no-usb-port";
        }
        fleet.push_back(std::move(member));
    }
    std::stable_sort(fleet.begin(), fleet.end(), [](const FleetMember& a, const FleetMember& b) {
        return a.device.usb.portPath < b.device.usb.portPath;
    });
    return fleet;
}

}  // namespace

FirmwareVersion CarriedFirmwareVersion() {
    const std::unique_ptr<VersionResource> resource = LoadOwnVersionResource();
    const CarriedVersion carried = ReadCarriedFirmwareVersion(resource.get());
    return {carried.major, carried.minor};
}

ExitCode RunStatusCommand(const CliArguments& arguments, Report& report) {
    const FirmwareVersion carried = CarriedFirmwareVersion();
    const std::unique_ptr<DeviceSession> session =
        SessionFor(arguments.device, carried, arguments.downgrade);
    session->Core().trace = report.Trace();
    const DeviceStatus status = session->Check();
    report.Status(status, carried);
    if (StopSignalReceived() != 0) return EndStopped(report, "Nothing was sent to the device.");
    const ExitCode code = StatusExitCode(status.text);
    report.End(StatusEndName(code), code,
               code == ExitCode::MultipleDevices
                   ? "More than one MERVIX is attached:" + AttachedDevicesText() +
                         "\nChoose one with --device PATH."
               : code == ExitCode::InBootloader
                   ? "The device is waiting in its bootloader; run \"mervix-update update\" to "
                     "write the firmware."
                   : std::string());
    return code;
}

ExitCode RunUpdateCommand(const CliArguments& arguments, Report& report) {
    // The image is read and checked before any device is touched.
    ImageChoice choice = ChooseImage(arguments, CarriedFirmwareVersion());
    if (!choice.image) {
        report.End(choice.endName, choice.code, choice.message);
        return choice.code;
    }
    if (arguments.all) return RunUpdateAll(arguments, choice, report);
    // An image of unknown version is chosen only with --downgrade, which
    // offers the update whatever the device runs.
    const std::unique_ptr<DeviceSession> session = SessionFor(
        arguments.device, choice.version.value_or(FirmwareVersion{}), arguments.downgrade);
    session->Core().trace = report.Trace();
    return UpdateDevice(*session, *choice.image, choice.version, report).code;
}

ExitCode RunUpdateAll(const CliArguments& arguments, const ImageChoice& choice, Report& report) {
    const auto system =
        std::make_shared<SharedScanRegistry>(CreateSystemRegistry(), kSharedScanAge);
    std::vector<FleetMember> fleet = FleetOf(DeviceLookup(*system).ListDevices());
    if (fleet.empty()) {
        report.End("not-detected", ExitCode::NotDetected,
                   NotConnectedSentence(ExitCode::NotDetected));
        return ExitCode::NotDetected;
    }

    std::vector<std::string> rows;
    for (const FleetMember& member : fleet)
        rows.push_back(PrintableText(member.device.usb.portPath));
    SharedOutput shared(report.OutStream(), report.ErrStream(),
                        !report.Json() && report.ErrIsTerminal(), rows);
    // One worker per device: each waits on its own device, so the whole run
    // takes about as long as the slowest device.
    std::vector<std::thread> workers;
    for (FleetMember& member : fleet) {
        if (member.end.code == ExitCode::MultipleDevices) continue;
        workers.emplace_back(UpdateMember, std::ref(member), std::cref(choice), arguments.downgrade,
                             system, report.ForDevice(member.device.usb.portPath, shared));
    }
    for (std::thread& worker : workers) worker.join();

    ExitCode worst = ExitCode::Success;
    std::size_t atVersion = 0;
    for (const FleetMember& member : fleet) {
        // On a terminal the board's lines become the summary.
        if (shared.HasBoard())
            shared.SetRow(PrintableText(member.device.usb.portPath),
                          SummaryText(member, choice.version));
        else
            report.Summary(member.device.usb.portPath, member.endName, member.end.code,
                           SummaryText(member, choice.version));
        if (member.atImageVersion) {
            ++atVersion;
        } else if (worst == ExitCode::Success ||
                   FailureRank(member.end.code) < FailureRank(worst)) {
            worst = member.end.code;
        }
    }
    const std::string target = choice.version ? VersionText(*choice.version) : "the image";
    if (worst == ExitCode::Success) {
        report.End("all-updated", worst,
                   "All " + std::to_string(fleet.size()) + " devices run " + target + ".");
    } else {
        report.End("not-all-updated", worst,
                   std::to_string(atVersion) + " of " + std::to_string(fleet.size()) +
                       " devices run " + target + "; see the lines above for the others.");
    }
    return worst;
}

ExitCode RunListCommand(const CliArguments&, Report& report) {
    const std::unique_ptr<DeviceRegistry> registry = CreateSystemRegistry();
    const DeviceList list = DeviceLookup(*registry).ListDevices();
    if (list.registryUnreadable) {
        report.End("registry-unreadable", ExitCode::NotDetected,
                   "The list of devices could not be read.");
        return ExitCode::NotDetected;
    }
    if (list.devices.empty()) {
        report.End("not-detected", ExitCode::NotDetected, "No MERVIX was found.");
        return ExitCode::NotDetected;
    }
    const FirmwareVersion carried = CarriedFirmwareVersion();
    for (const FoundDevice& device : list.devices) {
        if (device.mode == DeviceMode::Bootloader || device.usb.portPath.empty()) {
            report.Device(device, nullptr);
            continue;
        }
        const std::unique_ptr<DeviceSession> session =
            SessionFor(device.usb.portPath, carried, false);
        const DeviceStatus status = session->Check();
        report.Device(device, &status);
    }
    report.End("listed", ExitCode::Success, "");
    return ExitCode::Success;
}
