#include "cli/EveryDeviceRun.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "bootloader/FirmwareImage.h"
#include "cli/CommandEnds.h"
#include "cli/DeviceUpdate.h"
#include "cli/DeviceVerify.h"
#include "cli/SharedOutput.h"
#include "common/OutsideText.h"
#include "core/Fleet.h"
#include "core/RunEnd.h"
#include "discovery/DeviceLookup.h"
#include "discovery/SharedScanRegistry.h"

namespace {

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
            member.end.code = *RowOf(RunEnd::NoUsbPort).exitCode;
            member.endName = RowOf(RunEnd::NoUsbPort).name;
        }
        fleet.push_back(std::move(member));
    }
    std::stable_sort(fleet.begin(), fleet.end(), [](const FleetMember& a, const FleetMember& b) {
        return a.device.usb.portPath < b.device.usb.portPath;
    });
    return fleet;
}

}  // namespace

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
        report.End(
            RowOf(worst == ExitCode::Success ? RunEnd::AllIdentical : RunEnd::NotAllIdentical).name,
            worst,
            worst == ExitCode::Success ? counted
                                       : counted + " See the lines above for the others.");
        return worst;
    }
    const std::string target = choice.version ? VersionText(*choice.version) : "the image";
    if (worst == ExitCode::Success) {
        report.End(RowOf(RunEnd::AllUpdated).name, worst,
                   "All " + std::to_string(fleet.size()) + " devices run " + target + ".");
    } else {
        report.End(RowOf(RunEnd::NotAllUpdated).name, worst,
                   std::to_string(atVersion) + " of " + std::to_string(fleet.size()) +
                       " devices run " + target + "; see the lines above for the others.");
    }
    return worst;
}
