/*
 * Takes one device through an update: check the connection, refuse a package that does not fit,
 * stop when no update is offered, write the image, then wait for the restarted device. The session
 * carries the connection from step to step, and the DeviceEnd is filled along the way, so an early
 * return still hands back what is known by then. Each way out reports its end and stores the
 * matching exit code.
 */
#include "cli/DeviceUpdate.h"

#include "bootloader/FirmwareImage.h"
#include "cli/CommandEnds.h"
#include "cli/ConsoleUpdateObserver.h"
#include "cli/ImageChoice.h"
#include "cli/StopSignals.h"
#include "core/PackageFit.h"
#include "core/UpdateProcedure.h"
#include "core/UpdateWaits.h"
#include "discovery/UsbPortRegistry.h"

namespace {

// Expects a complete write and an already cleared end.version. An empty result from the wait is
// handled as a stop signal; the firmware is in place by then, so the message says so and points to
// the status command.
ExitCode ConfirmReturn(DeviceSession& session, Report& report, DeviceEnd& end) {
    report.Notice("Firmware written and verified; waiting up to " + WaitText(kReturnWaitMs) +
                  " for the device to restart.");
    const std::optional<UpdateOutcome> returned =
        session.WaitForReturn([&report](const DeviceState& state) { report.ReturnStatus(state); },
                              [] { return StopSignalReceived() != 0; });
    if (!returned) {
        return EndStopped(report,
                          "The firmware was written and verified; run \"mervix-update status\" "
                          "to see the device once it has restarted.");
    }
    // What the device said is kept only if it was seen again; after NotReturned the version stays
    // empty, as the caller left it.
    if (returned->end != UpdateEnd::NotReturned) {
        end.version = returned->returned;
        end.returned = session.Core().state;
    }
    return ReportEnd(report, *returned, ToolRetry(session));
}

// Why a firmware package must not go to this device; nullopt when it fits or
// when the user overrode its requirements (a warning then says what did not fit).
std::optional<UpdateOutcome> PackageRefusal(const ImageChoice& choice, const DeviceState& state,
                                            Report& report) {
    std::string mismatch;
    // A bootloader gives nothing to compare, so this branch sets a mismatch without calling
    // CheckPackageFit: a package reaches such a device only with --ignore-requirements.
    if (state.kind == StateKind::Bootloader) {
        mismatch =
            "The device waits in its bootloader and cannot say its model or running "
            "firmware, so the package " +
            choice.package->id + " " + choice.package->release.version +
            " cannot be checked against it";
    } else {
        const PackageFit fit = CheckPackageFit(*choice.package, state.version, state.hardwareType);
        if (fit.end == PackageFitEnd::Fits) return std::nullopt;
        mismatch = fit.sentence;
    }
    if (choice.ignoreRequirements) {
        report.Notice("Warning: --ignore-requirements: " + mismatch +
                      "; the package is written all the same.");
        return std::nullopt;
    }
    UpdateOutcome refusal;
    refusal.end = UpdateEnd::PackageDoesNotFit;
    refusal.detail = mismatch +
                     ", so nothing was sent to it. Use a package made for this device (or, "
                     "when one is needed first, the firmware it requires); --ignore-requirements "
                     "writes it all the same.";
    return refusal;
}

}  // namespace

std::unique_ptr<DeviceSession> SessionFor(const std::string& usbPortPath,
                                          const std::optional<FirmwareVersion>& version,
                                          bool downgrade, std::shared_ptr<DeviceRegistry> system) {
    // Without a USB port path the given registry is not used; the session gets only the version
    // and the downgrade choice.
    if (usbPortPath.empty()) return std::make_unique<DeviceSession>(version, downgrade);
    if (!system) system = CreateSystemRegistry();
    auto session = std::make_unique<DeviceSession>(
        std::make_unique<UsbPortRegistry>(std::move(system), usbPortPath), version, downgrade);
    session->SetUsbPort(usbPortPath);
    return session;
}

DeviceEnd UpdateDevice(DeviceSession& session, const ImageChoice& choice, Report& report) {
    const FirmwareImage& image = *choice.image;
    const std::optional<FirmwareVersion>& version = choice.version;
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
        report.End(row.name, row.exitCode,
                   NotConnectedSentence(state.kind, "update", session.ChosenAs()));
        end.code = row.exitCode;
        return end;
    }
    // In the bootloader no firmware answers, so end.version stays empty.
    if (state.kind == StateKind::Connected) end.version = state.version;
    // Comes before the updateOffered test, so a package for another device is refused as such and
    // not reported as up to date.
    if (choice.package) {
        if (const std::optional<UpdateOutcome> refusal = PackageRefusal(choice, state, report)) {
            end.code = ReportEnd(report, *refusal);
            return end;
        }
    }
    if (!state.updateOffered) {
        UpdateOutcome upToDate;
        upToDate.end = UpdateEnd::UpToDate;
        upToDate.returned = state.version;
        // The flag tells a real version from the filler: with version 3.30 this gives true and
        // 3.30, without one false and 0.0.
        upToDate.writtenKnown = version.has_value();
        upToDate.written = version.value_or(FirmwareVersion{});
        end.code = ReportEnd(report, upToDate);
        return end;
    }

    if (choice.package) report.Release(*choice.package);
    ConsoleUpdateObserver observer(report);
    const UpdateOutcome outcome = RunFirmwareUpdate(session.Core(), image, observer);
    // The version read by the check may no longer hold once a write was tried, so each end below
    // starts without one; only ConfirmReturn sets it again.
    end.version.reset();
    if (outcome.end == UpdateEnd::Interrupted) {
        end.code = EndStopped(report, UpdateEndMessage(outcome, ToolRetry(session)));
        return end;
    }
    if (outcome.end != UpdateEnd::Complete) {
        end.code = ReportEnd(report, outcome, ToolRetry(session));
        return end;
    }
    // Only a complete write gets here. The port is given up before the wait, in which the device
    // restarts and has to be found again.
    session.ReleasePort();
    end.code = ConfirmReturn(session, report, end);
    return end;
}
