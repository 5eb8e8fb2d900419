/*
 * Lists the attached devices in two passes: the first asks each device for its state and measures
 * the columns, the second prints the lines and fills the inventory. The places for the inventory
 * are probed before the lookup, so an unwritable one ends the run with no device asked.
 */
#include "cli/ListCommand.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "cli/DeviceChoice.h"
#include "cli/DeviceInventory.h"
#include "cli/DeviceUpdate.h"
#include "cli/ImageChoice.h"
#include "cli/InventoryOutput.h"
#include "common/OutsideText.h"
#include "core/PortAccessHint.h"
#include "core/RunEnd.h"
#include "discovery/DeviceLookup.h"

ExitCode RunListCommand(const CliArguments& arguments, Report& report) {
    if (const std::optional<ExitCode> refused = RefuseUnwritableInventory(arguments, report))
        return *refused;
    const std::unique_ptr<DeviceRegistry> registry = CreateSystemRegistry();
    const DeviceList list = DeviceLookup(*registry).ListDevices();
    // Tested before the empty list, so a failed lookup is not told as "none found" and leaves no
    // empty inventory behind.
    if (list.registryUnreadable) {
        const StateRow& row = RowOf(StateKind::RegistryUnreadable);
        report.End(row.name, row.exitCode,
                   "The list of devices could not be read. " + RegistryAccessHint());
        return row.exitCode;
    }
    // An inventory without devices says so too: none is attached any more.
    DeviceInventory inventory{VersionNumbers(CarriedFirmwareVersion), {}};
    if (list.devices.empty()) {
        LeaveInventory(arguments, inventory, report);
        const StateRow& row = RowOf(StateKind::NotDetected);
        report.End(row.name, row.exitCode, "No MERVIX was found.");
        return row.exitCode;
    }
    // Every device asked first, then the lines, in the order the USB ports
    // sit and with their columns aligned.
    std::vector<FoundDevice> devices = list.devices;
    // Sorted before any device is asked, because states is matched to devices by index from here
    // on.
    SortByUsbPort(devices);
    std::vector<std::optional<DeviceState>> states;
    ListColumns columns;
    for (const FoundDevice& device : devices) {
        columns.usbPort = std::max(columns.usbPort, PrintableText(device.usb.portPath).size());
        columns.port = std::max(columns.port, PrintableText(device.port.name).size());
        // A device in its bootloader or without a known port path is not asked. Its empty entry
        // keeps states[i] belonging to devices[i].
        if (device.mode == DeviceMode::Bootloader || device.usb.portPath.empty()) {
            states.emplace_back();
            continue;
        }
        const std::unique_ptr<DeviceSession> session =
            SessionFor(device.usb.portPath, CarriedFirmwareVersion, false);
        // Set before Check so that the exchange it makes is traced.
        session->Core().trace = report.Trace();
        states.push_back(session->Check());
    }
    for (std::size_t i = 0; i < devices.size(); ++i) {
        // A null state marks a device that was not asked.
        report.Device(devices[i], states[i] ? &*states[i] : nullptr, columns);
        inventory.devices.push_back(InventoryOf(devices[i], states[i] ? &*states[i] : nullptr));
    }
    LeaveInventory(arguments, inventory, report);
    const RunEndRow& listed = RowOf(RunEnd::Listed);
    report.End(listed.name, *listed.exitCode, "");
    return *listed.exitCode;
}
