#include "cli/Commands.h"

#include <optional>

#include "bootloader/FirmwareImage.h"
#include "cli/ConsoleUpdateObserver.h"
#include "cli/DeviceSession.h"
#include "cli/EndCodes.h"
#include "cli/ImageChoice.h"
#include "core/UpdateMessages.h"
#include "core/UpdateProcedure.h"
#include "core/VersionResource.h"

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

// Why the update could not start, for the three outcomes of the check that
// leave no connection.
std::string NotConnectedSentence(ExitCode code) {
    switch (code) {
        case ExitCode::NotDetected:
            return "No MERVIX was found, so nothing was updated. Plug the device in, wait a "
                   "moment and run \"mervix-update update\" again.";
        case ExitCode::MultipleDevices:
            return "More than one MERVIX is attached, so nothing was updated. Unplug all devices "
                   "but one and run \"mervix-update update\" again.";
        case ExitCode::UpdateInProgress:
            return "Another window or tool has an update in progress on this device, so its port "
                   "was left alone and nothing was updated. Wait until that update has ended.";
        default:
            return "The device's port could not be opened or the device did not answer, so "
                   "nothing was updated. Close any other program that uses the port, or unplug "
                   "the device and plug it in again, then run \"mervix-update update\" again.";
    }
}

ExitCode ConfirmReturn(DeviceSession& session, Report& report,
                       const std::optional<FirmwareVersion>& written) {
    report.Notice("Firmware written and verified; waiting up to 15 s for the device to restart.");
    const DeviceStatus back = session.WaitUntilConnected(
        kReturnWaitMs, [&report](const DeviceStatus& status) { report.ReturnStatus(status); });
    if (!back.connected) {
        report.End("not-returned", ExitCode::NotReturned,
                   "The firmware was written and verified, but the device did not come back on "
                   "its application port within 15 seconds (last status: \"" +
                       back.text +
                       "\"). Unplug the device, plug it in again and run \"mervix-update "
                       "status\" to see its version.");
        return ExitCode::NotReturned;
    }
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

}  // namespace

FirmwareVersion CarriedFirmwareVersion() {
    const std::unique_ptr<VersionResource> resource = LoadOwnVersionResource();
    const CarriedVersion carried = ReadCarriedFirmwareVersion(resource.get());
    return {carried.major, carried.minor};
}

ExitCode RunStatusCommand(const CliArguments& arguments, Report& report) {
    const FirmwareVersion carried = CarriedFirmwareVersion();
    DeviceSession session(carried, arguments.downgrade);
    const DeviceStatus status = session.Check();
    report.Status(status, carried);
    const ExitCode code = StatusExitCode(status.text);
    report.End(StatusEndName(code), code, "");
    return code;
}

ExitCode RunUpdateCommand(const CliArguments& arguments, Report& report) {
    // The image is read and checked before any device is touched.
    ImageChoice choice = ChooseImage(arguments, CarriedFirmwareVersion());
    if (!choice.image) {
        report.End(choice.endName, choice.code, choice.message);
        return choice.code;
    }
    // An image of unknown version is chosen only with --downgrade, which
    // offers the update whatever the device runs.
    DeviceSession session(choice.version.value_or(FirmwareVersion{}), arguments.downgrade);
    // Held from this connection on: a second updater started now finds the
    // device taken, whichever of the two reaches it first.
    session.Core().LockBeforeConnecting = true;
    const DeviceStatus status = session.Check();
    report.Status(status, choice.version);
    const ExitCode checked = StatusExitCode(status.text);
    if (checked != ExitCode::Success) {
        report.End(StatusEndName(checked), checked, NotConnectedSentence(checked));
        return checked;
    }
    if (!status.updateOffered) {
        report.End("up-to-date", ExitCode::UpToDate, "");
        return ExitCode::UpToDate;
    }

    ConsoleUpdateObserver observer(report);
    const UpdateOutcome outcome = RunFirmwareUpdate(session.Core(), *choice.image, observer);
    if (outcome.end != UpdateEnd::Complete) {
        const ExitCode code = UpdateExitCode(outcome.end);
        report.End(UpdateEndName(outcome.end), code, FailureSentence(outcome));
        return code;
    }
    session.ReleasePort();
    return ConfirmReturn(session, report, choice.version);
}
