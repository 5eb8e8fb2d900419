/*
 * Fills inventory entries from what the registry found and what the device answered.
 * InventoryAfterUpdate starts from InventoryOf without an answer, then adds version, model and the
 * update's end on top.
 */
#include "cli/DeviceInventory.h"

InventoryDevice InventoryOf(const FoundDevice& device, const DeviceState* state) {
    InventoryDevice entry;
    entry.usbPort = device.usb.portPath;
    entry.serialNumber = device.usb.serialNumber;
    // Returns before the state is looked at, so model, hardware and version keep their "did not
    // answer" defaults here even when a state is given.
    if (device.mode == DeviceMode::Bootloader) {
        entry.mode = "bootloader";
        entry.older = true;
        return entry;
    }
    entry.mode = "application";
    if (state != nullptr && state->kind == StateKind::Connected) {
        entry.model = ModelName(state->hardwareType);
        entry.hardware = state->hardwareType;
        entry.version = VersionNumbers(state->version);
        // Checked against the carried version without --downgrade: the
        // update is offered exactly when the device runs an older one.
        entry.older = state->updateOffered;
    }
    return entry;
}

InventoryDevice InventoryAfterUpdate(const FoundDevice& before, const FoundDevice* now,
                                     const std::optional<FirmwareVersion>& version,
                                     const DeviceState& answered, std::string endName,
                                     ExitCode code, std::chrono::system_clock::time_point endedAt) {
    // A device that is gone is described by its entry from before the update.
    InventoryDevice entry = InventoryOf(now != nullptr ? *now : before, nullptr);
    if (entry.mode == "application") {
        entry.older.reset();
        if (version) {
            entry.version = VersionNumbers(*version);
            // With 3.33 carried, an ended version of 3.30 gives true and 3.33 gives false; without
            // a version it stays unknown. A device in its bootloader skips this block and keeps
            // true.
            entry.older = *version < CarriedFirmwareVersion;
        }
        if (answered.kind == StateKind::Connected) {
            entry.model = ModelName(answered.hardwareType);
            entry.hardware = answered.hardwareType;
        }
    }
    entry.lastUpdate = InventoryDevice::LastUpdate{std::move(endName), code, endedAt};
    return entry;
}
