#include "cli/ListCommand.h"

#include <memory>

#include "cli/DeviceUpdate.h"
#include "cli/ImageChoice.h"
#include "core/RunEnd.h"
#include "discovery/DeviceLookup.h"

ExitCode RunListCommand(const CliArguments&, Report& report) {
    const std::unique_ptr<DeviceRegistry> registry = CreateSystemRegistry();
    const DeviceList list = DeviceLookup(*registry).ListDevices();
    if (list.registryUnreadable) {
        const StateRow& row = RowOf(StateKind::RegistryUnreadable);
        report.End(row.name, row.exitCode, "The list of devices could not be read.");
        return row.exitCode;
    }
    if (list.devices.empty()) {
        const StateRow& row = RowOf(StateKind::NotDetected);
        report.End(row.name, row.exitCode, "No MERVIX was found.");
        return row.exitCode;
    }
    for (const FoundDevice& device : list.devices) {
        if (device.mode == DeviceMode::Bootloader || device.usb.portPath.empty()) {
            report.Device(device, nullptr);
            continue;
        }
        const std::unique_ptr<DeviceSession> session =
            SessionFor(device.usb.portPath, CarriedFirmwareVersion, false);
        session->Core().trace = report.Trace();
        const DeviceState state = session->Check();
        report.Device(device, &state);
    }
    const RunEndRow& listed = RowOf(RunEnd::Listed);
    report.End(listed.name, *listed.exitCode, "");
    return *listed.exitCode;
}
