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
#include "cli/DeviceUpdate.h"
#include "cli/ImageChoice.h"
#include "cli/SharedOutput.h"
#include "cli/StopSignals.h"
#include "common/OutsideText.h"
#include "core/UpdateEnd.h"
#include "core/UpdateProcedure.h"
#include "discovery/DeviceLookup.h"
#include "discovery/SharedScanRegistry.h"
#include "discovery/UsbPortRegistry.h"

namespace {

const std::string kToolRetry = "run \"mervix-update update\" again";
const std::string kRetryAdvice = " Unplug the device, plug it in again and " + kToolRetry + ".";

// The end as the tool reports it: name and exit code from the table, the
// message in the tool's words; an end whose message names no remedy gets
// the tool's.
ExitCode ReportEnd(Report& report, const UpdateOutcome& outcome) {
    const UpdateEndRow& row = RowOf(outcome.end);
    std::string message = row.message(outcome, kToolRetry);
    if (!row.namesRemedy) message += kRetryAdvice;
    report.End(row.name, row.exitCode, message);
    return row.exitCode;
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

// Why the update (or the verify) could not start from a state without a
// connection; with several devices attached, which ones and how to choose.
std::string NotConnectedSentence(StateKind kind, std::string_view command = "update") {
    if (kind == StateKind::Several) {
        return "More than one MERVIX is attached, so nothing was " + std::string(command) +
               "d:" + AttachedDevicesText() + "\nChoose one with --device PATH, or " +
               std::string(command) + " every one with --all.";
    }
    return NotUpdatedMessage(kind, kToolRetry);
}

// A stop signal ends the command where it stands; the sentence says what the
// device was left with.
ExitCode EndStopped(Report& report, const std::string& sentence) {
    const int signalNumber = StopSignalReceived();
    const ExitCode code = ExitCodeOfSignal(signalNumber);
    report.End(RowOf(UpdateEnd::Interrupted).name, code,
               "Stopped by " + StopSignalName(signalNumber) + ". " + sentence);
    return code;
}

ExitCode ConfirmReturn(DeviceSession& session, Report& report, DeviceEnd& end) {
    report.Notice("Firmware written and verified; waiting up to 15 s for the device to restart.");
    const std::optional<UpdateOutcome> returned =
        session.WaitForReturn([&report](const DeviceState& state) { report.ReturnStatus(state); },
                              [] { return StopSignalReceived() != 0; });
    if (!returned) {
        return EndStopped(report,
                          "The firmware was written and verified; run \"mervix-update status\" "
                          "to see the device once it has restarted.");
    }
    if (returned->end != UpdateEnd::NotReturned) {
        end.version = returned->returned;
        end.returned = session.Core().state;
    }
    return ReportEnd(report, *returned);
}

}  // namespace

std::unique_ptr<DeviceSession> SessionFor(const std::string& usbPortPath,
                                          const std::optional<FirmwareVersion>& version,
                                          bool downgrade, std::shared_ptr<DeviceRegistry> system) {
    if (usbPortPath.empty()) return std::make_unique<DeviceSession>(version, downgrade);
    if (!system) system = CreateSystemRegistry();
    return std::make_unique<DeviceSession>(
        std::make_unique<UsbPortRegistry>(std::move(system), usbPortPath), version, downgrade);
}

DeviceEnd UpdateDevice(DeviceSession& session, const FirmwareImage& image,
                       const std::optional<FirmwareVersion>& version, Report& report) {
    DeviceEnd end;
    // Held from this connection on: a second updater started now finds the
    // device taken, whichever of the two reaches it first.
    session.Core().lockBeforeConnecting = true;
    const DeviceState state = session.Check();
    report.Status(state, version);
    end.checked = state;
    if (StopSignalReceived() != 0) {
        end.code = EndStopped(report, "Nothing was sent to the device.");
        return end;
    }
    // A device waiting in its bootloader is written to straight away.
    if (state.kind != StateKind::Connected && state.kind != StateKind::Bootloader) {
        const StateRow& row = RowOf(state.kind);
        report.End(row.name, row.exitCode, NotConnectedSentence(state.kind));
        end.code = row.exitCode;
        return end;
    }
    if (state.kind == StateKind::Connected) end.version = state.version;
    if (!state.updateOffered) {
        UpdateOutcome upToDate;
        upToDate.end = UpdateEnd::UpToDate;
        upToDate.returned = state.version;
        upToDate.writtenKnown = version.has_value();
        upToDate.written = version.value_or(FirmwareVersion{});
        end.code = ReportEnd(report, upToDate);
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
        end.code = ReportEnd(report, outcome);
        return end;
    }
    session.ReleasePort();
    end.code = ConfirmReturn(session, report, end);
    return end;
}

namespace {

// Compares the device's flash with the image without writing it; after a
// restart this tool asked for, waits for the device's application to come
// back as update does.
DeviceEnd VerifyDevice(DeviceSession& session, const FirmwareImage& image, Report& report) {
    DeviceEnd end;
    session.Core().lockBeforeConnecting = true;
    const DeviceState state = session.Check();
    report.CheckedStatus(state);
    if (StopSignalReceived() != 0) {
        end.code = EndStopped(report, "Nothing was sent to the device.");
        return end;
    }
    if (state.kind != StateKind::Connected && state.kind != StateKind::Bootloader) {
        const StateRow& row = RowOf(state.kind);
        report.End(row.name, row.exitCode, NotConnectedSentence(state.kind, "verify"));
        end.code = row.exitCode;
        return end;
    }
    if (state.kind == StateKind::Connected) end.version = state.version;
    ConsoleUpdateObserver observer(report, ConsoleUpdateObserver::Work::Verify);
    const UpdateOutcome outcome = RunFlashVerify(session.Core(), image, observer);
    if (outcome.end == UpdateEnd::Interrupted) {
        end.code = EndStopped(report, "Nothing was sent to the device.");
        return end;
    }
    const bool compared = outcome.end == UpdateEnd::FlashIdentical ||
                          outcome.end == UpdateEnd::FlashDiffers ||
                          outcome.end == UpdateEnd::VerifyChecksumMissing;
    if (!compared || !session.Core().awaitingReturn) {
        end.code = ReportEnd(report, outcome);
        return end;
    }
    session.ReleasePort();
    report.Notice("Waiting up to 15 s for the device to restart.");
    // Nothing was written: any version the device comes back with is its own.
    const std::optional<UpdateOutcome> returned =
        session.WaitForReturn([&report](const DeviceState& seen) { report.ReturnStatus(seen); },
                              [] { return StopSignalReceived() != 0; });
    if (returned && returned->end != UpdateEnd::NotReturned) {
        end.version = returned->returned;
        end.code = ReportEnd(report, outcome);
        return end;
    }
    const UpdateEndRow& row = RowOf(outcome.end);
    const std::string compareSentence = row.message(outcome, kToolRetry);
    if (!returned) {
        end.code = EndStopped(report, compareSentence);
        return end;
    }
    end.version.reset();
    end.code = ExitCode::NotReturned;
    report.End(RowOf(UpdateEnd::NotReturned).name, end.code,
               compareSentence +
                   " The device did not come back on its application port within "
                   "15 seconds (last status: \"" +
                   returned->detail +
                   "\"). Unplug the device, plug it in again and run \"mervix-update status\".");
    return end;
}

}  // namespace

// Most serious first: a device whose flash may be incomplete, then one left
// in its bootloader (a transfer stopped by a signal leaves its device there
// too), then one that was not touched. An image file that cannot be used
// ends the run before any device is touched, so it never ranks here.
// Every stop by a signal (128 + its number) ranks as StoppedBySignal.
constexpr ExitCode kFailurePriority[] = {
    ExitCode::Internal,         ExitCode::ChecksumFailed,       ExitCode::NotAcknowledged,
    ExitCode::NotReturned,      ExitCode::NotReplugged,         ExitCode::PortNotOpened,
    ExitCode::NoBootloaderPort, ExitCode::InBootloader,         ExitCode::StoppedBySignal,
    ExitCode::FlashDiffers,     ExitCode::BootloaderNotEntered, ExitCode::UpdateInProgress,
    ExitCode::CannotConnect,    ExitCode::NotDetected,          ExitCode::MultipleDevices,
    ExitCode::UpToDate,
};

int FailureRank(ExitCode code) {
    if (ToInt(code) > ToInt(ExitCode::StoppedBySignal)) code = ExitCode::StoppedBySignal;
    const auto at = std::find(std::begin(kFailurePriority), std::end(kFailurePriority), code);
    return static_cast<int>(at - std::begin(kFailurePriority));
}

namespace {

// What is done to every device of several at once.
enum class FleetWork { Update, Verify };

// What one device of several ended with.
struct FleetMember {
    FoundDevice device;
    DeviceEnd end;
    std::string endName;
    // Update: it runs the image's version; verify: its flash holds the image.
    bool atImageVersion = false;
};

std::string SummaryText(const FleetMember& member, const std::optional<FirmwareVersion>& image,
                        FleetWork work) {
    const std::string port = PrintableText(member.device.port.name);
    if (work == FleetWork::Verify) {
        if (member.end.code == ExitCode::Success) return "holds the image (" + port + ")";
        if (member.end.code == ExitCode::FlashDiffers)
            return "differs from the image (" + port + ")";
        return "not verified: " + member.endName + ", exit code " +
               std::to_string(ToInt(member.end.code)) + " (" + port + ")";
    }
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

void UpdateMember(FleetMember& member, const ImageChoice& choice, bool downgrade, FleetWork work,
                  std::shared_ptr<DeviceRegistry> system, Report report) {
    try {
        std::unique_ptr<DeviceSession> session =
            SessionFor(member.device.usb.portPath, choice.version, downgrade, std::move(system));
        session->Core().trace = report.Trace();
        member.end = work == FleetWork::Verify
                         ? VerifyDevice(*session, *choice.image, report)
                         : UpdateDevice(*session, *choice.image, choice.version, report);
    } catch (...) {
        member.end.code = ExitCode::Internal;
        report.End(RowOf(UpdateEnd::InternalError).name, member.end.code,
                   "internal error while updating this device");
    }
    member.endName = report.EndName();
    member.atImageVersion =
        member.end.code == ExitCode::Success ||
        (work == FleetWork::Update && member.end.code == ExitCode::UpToDate && choice.version &&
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

// Every attached device at once, one worker each, then one summary line
// per device and the run's end.
ExitCode RunOnEveryDevice(const CliArguments& arguments, const ImageChoice& choice, Report& report,
                          FleetWork work) {
    const auto system =
        std::make_shared<SharedScanRegistry>(CreateSystemRegistry(), kSharedScanAge);
    std::vector<FleetMember> fleet = FleetOf(DeviceLookup(*system).ListDevices());
    if (fleet.empty()) {
        report.End(RowOf(StateKind::NotDetected).name, ExitCode::NotDetected,
                   NotConnectedSentence(StateKind::NotDetected));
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
                             work, system, report.ForDevice(member.device.usb.portPath, shared));
    }
    for (std::thread& worker : workers) worker.join();

    ExitCode worst = ExitCode::Success;
    std::size_t atVersion = 0;
    for (const FleetMember& member : fleet) {
        // On a terminal the board's lines become the summary.
        if (shared.HasBoard())
            shared.SetRow(PrintableText(member.device.usb.portPath),
                          SummaryText(member, choice.version, work));
        else
            report.Summary(member.device.usb.portPath, member.endName, member.end.code,
                           SummaryText(member, choice.version, work));
        if (member.atImageVersion) {
            ++atVersion;
        } else if (worst == ExitCode::Success ||
                   FailureRank(member.end.code) < FailureRank(worst)) {
            worst = member.end.code;
        }
    }
    if (work == FleetWork::Verify) {
        const std::string counted = std::to_string(atVersion) + " of " +
                                    std::to_string(fleet.size()) + " devices hold the image.";
        report.End(worst == ExitCode::Success ? "all-identical" : "not-all-identical", worst,
                   worst == ExitCode::Success ? counted
                                              : counted + " See the lines above for the others.");
        return worst;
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

}  // namespace

ExitCode RunStatusCommand(const CliArguments& arguments, Report& report) {
    const std::unique_ptr<DeviceSession> session =
        SessionFor(arguments.device, CarriedFirmwareVersion, arguments.downgrade);
    session->Core().trace = report.Trace();
    const DeviceState state = session->Check();
    report.Status(state, CarriedFirmwareVersion);
    if (StopSignalReceived() != 0) return EndStopped(report, "Nothing was sent to the device.");
    const StateRow& row = RowOf(state.kind);
    report.End(row.name, row.exitCode,
               state.kind == StateKind::Several
                   ? "More than one MERVIX is attached:" + AttachedDevicesText() +
                         "\nChoose one with --device PATH."
               : state.kind == StateKind::Bootloader
                   ? "The device is waiting in its bootloader; run \"mervix-update update\" to "
                     "write the firmware."
                   : std::string());
    return row.exitCode;
}

ExitCode RunUpdateCommand(const CliArguments& arguments, Report& report) {
    // The image is read and checked before any device is touched.
    ImageChoice choice = ChooseImage(arguments, CarriedFirmwareVersion);
    if (!choice.image) return ReportEnd(report, choice.refusal);
    if (arguments.all) return RunOnEveryDevice(arguments, choice, report, FleetWork::Update);
    // An image of unknown version is chosen only with --downgrade, which
    // offers the update whatever the device runs.
    const std::unique_ptr<DeviceSession> session =
        SessionFor(arguments.device, choice.version, arguments.downgrade);
    session->Core().trace = report.Trace();
    return UpdateDevice(*session, *choice.image, choice.version, report).code;
}

ExitCode RunVerifyCommand(const CliArguments& arguments, Report& report) {
    // The flash is compared byte for byte by its checksum: the image's
    // version plays no part, so an image without one is as good.
    CliArguments anyVersion = arguments;
    anyVersion.downgrade = true;
    const ImageChoice choice = ChooseImage(anyVersion, CarriedFirmwareVersion);
    if (!choice.image) return ReportEnd(report, choice.refusal);
    if (arguments.all) return RunOnEveryDevice(arguments, choice, report, FleetWork::Verify);
    const std::unique_ptr<DeviceSession> session =
        SessionFor(arguments.device, CarriedFirmwareVersion, true);
    session->Core().trace = report.Trace();
    return VerifyDevice(*session, *choice.image, report).code;
}

ExitCode RunListCommand(const CliArguments&, Report& report) {
    const std::unique_ptr<DeviceRegistry> registry = CreateSystemRegistry();
    const DeviceList list = DeviceLookup(*registry).ListDevices();
    if (list.registryUnreadable) {
        const StateRow& row = RowOf(StateKind::RegistryUnreadable);
        report.End(row.name, row.exitCode, "The list of devices could not be read.");
        return row.exitCode;
    }
    if (list.devices.empty()) {
        report.End("not-detected", ExitCode::NotDetected, "No MERVIX was found.");
        return ExitCode::NotDetected;
    }
    for (const FoundDevice& device : list.devices) {
        if (device.mode == DeviceMode::Bootloader || device.usb.portPath.empty()) {
            report.Device(device, nullptr);
            continue;
        }
        const std::unique_ptr<DeviceSession> session =
            SessionFor(device.usb.portPath, CarriedFirmwareVersion, false);
        const DeviceState state = session->Check();
        report.Device(device, &state);
    }
    report.End("listed", ExitCode::Success, "");
    return ExitCode::Success;
}
