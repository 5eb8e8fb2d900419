/*
 * Compares a device's flash with an image and then, if the device was restarted for it, waits for
 * its application to come back. The comparison's outcome is kept across that wait, because it
 * decides the exit code when the device returns and still has to be told when it does not. The
 * steps up to the comparison follow UpdateDevice, without the package and version rules.
 */
#include "cli/DeviceVerify.h"

#include "bootloader/FirmwareImage.h"
#include "cli/CommandEnds.h"
#include "cli/ConsoleUpdateObserver.h"
#include "cli/StopSignals.h"
#include "core/UpdateProcedure.h"
#include "core/UpdateWaits.h"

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
        report.End(row.name, row.exitCode,
                   NotConnectedSentence(state.kind, "verify", session.ChosenAs()));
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
    // The ends in which the flash was read through to a result, even if that result lacks a
    // checksum to confirm it.
    const bool compared = outcome.end == UpdateEnd::FlashIdentical ||
                          outcome.end == UpdateEnd::FlashDiffers ||
                          outcome.end == UpdateEnd::VerifyChecksumMissing;
    // Without a result, or with no restart pending, there is nothing to wait for and the outcome
    // is reported at once.
    if (!compared || !session.Core().awaitingReturn) {
        end.code = ReportEnd(report, outcome, ToolRetry(session));
        return end;
    }
    session.ReleasePort();
    report.Notice("Waiting up to " + WaitText(kReturnWaitMs) + " for the device to restart.");
    // Nothing was written: any version the device comes back with is its own.
    const std::optional<UpdateOutcome> returned =
        session.WaitForReturn([&report](const DeviceState& seen) { report.ReturnStatus(seen); },
                              [] { return StopSignalReceived() != 0; });
    // A return does not change the verdict: a flash that differs still ends as differing.
    if (returned && returned->end != UpdateEnd::NotReturned) {
        end.version = returned->returned;
        end.code = ReportEnd(report, outcome, ToolRetry(session));
        return end;
    }
    const UpdateEndRow& row = RowOf(outcome.end);
    // Built here because neither path below calls ReportEnd, yet both must still tell what the
    // comparison found.
    const std::string compareSentence = row.message(outcome, ToolRetry(session));
    if (!returned) {
        end.code = EndStopped(report, compareSentence);
        return end;
    }
    // The version from the first check is dropped, since the application was not seen again.
    // NotReturned now replaces the comparison's exit code, so even an identical flash does not end
    // as Success.
    end.version.reset();
    end.code = ExitCode::NotReturned;
    report.End(RowOf(UpdateEnd::NotReturned).name, end.code,
               compareSentence + " The device did not come back on its application port within " +
                   WaitSentenceText(kReturnWaitMs) + " (last status: \"" + returned->detail +
                   "\"). Unplug the device, plug it in again and run \"mervix-update status\".");
    return end;
}
