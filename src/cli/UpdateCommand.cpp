#include "cli/UpdateCommand.h"

#include <memory>

#include "cli/CommandEnds.h"
#include "cli/DeviceChoice.h"
#include "cli/DeviceUpdate.h"
#include "cli/EveryDeviceRun.h"
#include "cli/ImageChoice.h"

ExitCode RunUpdateCommand(const CliArguments& arguments, Report& report) {
    // The image is read and checked before any device is touched.
    ImageChoice choice = ChooseImage(arguments, CarriedFirmwareVersion);
    if (!choice.image) return ReportEnd(report, choice.refusal);
    if (arguments.all) return RunOnEveryDevice(arguments, choice, report, FleetWork::Update);
    // An image of unknown version is chosen only with --downgrade, which
    // offers the update whatever the device runs.
    const std::unique_ptr<DeviceSession> session =
        SessionForChosen(arguments.device, choice.version, arguments.downgrade);
    session->Core().trace = report.Trace();
    return UpdateDevice(*session, *choice.image, choice.version, report).code;
}
