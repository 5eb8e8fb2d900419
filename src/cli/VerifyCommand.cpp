#include "cli/VerifyCommand.h"

#include <memory>

#include "cli/CommandEnds.h"
#include "cli/DeviceChoice.h"
#include "cli/DeviceUpdate.h"
#include "cli/DeviceVerify.h"
#include "cli/EveryDeviceRun.h"
#include "cli/ImageChoice.h"

ExitCode RunVerifyCommand(const CliArguments& arguments, Report& report) {
    // The flash is compared byte for byte by its checksum: the image's
    // version plays no part, so an image without one is as good.
    CliArguments anyVersion = arguments;
    anyVersion.downgrade = true;
    const ImageChoice choice = ChooseImage(anyVersion, CarriedFirmwareVersion);
    if (!choice.image) return ReportEnd(report, choice.refusal);
    if (!choice.trustNotice.empty()) report.Notice(choice.trustNotice);
    if (arguments.all) return RunOnEveryDevice(arguments, choice, report, FleetWork::Verify);
    const std::unique_ptr<DeviceSession> session =
        SessionForChosen(arguments.device, CarriedFirmwareVersion, true);
    session->Core().trace = report.Trace();
    return VerifyDevice(*session, *choice.image, report).code;
}
