#include "cli/UpdateCommand.h"

#include <chrono>
#include <memory>

#include "cli/CommandEnds.h"
#include "cli/DeviceChoice.h"
#include "cli/DeviceInventory.h"
#include "cli/DeviceUpdate.h"
#include "cli/EveryDeviceRun.h"
#include "cli/ImageChoice.h"
#include "cli/InventoryOutput.h"
#include "discovery/DeviceLookup.h"

namespace {

// The device updated, as the registry tells it after the update, with its
// update's end: the one --device names, or the only one attached.
void LeaveInventoryAfter(const CliArguments& arguments, const DeviceEnd& end, Report& report) {
    if (arguments.prometheusPath.empty() && !arguments.registryInventory) return;
    const auto endedAt = std::chrono::system_clock::now();
    const std::unique_ptr<DeviceRegistry> registry = CreateSystemRegistry();
    const DeviceList now = DeviceLookup(*registry).ListDevices();
    const std::string chosen = UsbPortNamed(now, arguments.device);
    DeviceInventory inventory{VersionNumbers(CarriedFirmwareVersion), {}};
    for (const FoundDevice& device : now.devices) {
        const bool updated =
            arguments.device.empty() ? now.devices.size() == 1 : device.usb.portPath == chosen;
        if (!updated) continue;
        const DeviceState& answered =
            end.returned.kind == StateKind::Connected ? end.returned : end.checked;
        inventory.devices.push_back(InventoryAfterUpdate(device, &device, end.version, answered,
                                                         report.EndName(), end.code, endedAt));
    }
    LeaveInventory(arguments, inventory, report);
}

}  // namespace

ExitCode RunUpdateCommand(const CliArguments& arguments, Report& report) {
    if (const std::optional<ExitCode> refused = RefuseUnwritableInventory(arguments, report))
        return *refused;
    // The image is read and checked before any device is touched.
    ImageChoice choice = ChooseImage(arguments, CarriedFirmwareVersion);
    if (!choice.image) return ReportEnd(report, choice.refusal);
    if (!choice.trustNotice.empty()) report.Notice(choice.trustNotice);
    if (arguments.all) return RunOnEveryDevice(arguments, choice, report, FleetWork::Update);
    // An image of unknown version is chosen only with --downgrade, which
    // offers the update whatever the device runs.
    const std::unique_ptr<DeviceSession> session =
        SessionForChosen(arguments.device, choice.version, arguments.downgrade);
    session->Core().trace = report.Trace();
    const DeviceEnd end = UpdateDevice(*session, choice, report);
    LeaveInventoryAfter(arguments, end, report);
    return end.code;
}
