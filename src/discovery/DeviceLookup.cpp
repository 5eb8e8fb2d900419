#include "discovery/DeviceLookup.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/TextConvert.h"
#include "discovery/PortOrder.h"

namespace {

struct DeviceIdentity {
    std::int32_t vendorId;
    std::int32_t productId;
    std::string_view description;  // compared ignoring case
};

constexpr DeviceIdentity kApplicationFirmware{0x2341, 0x804D, "LOSKAR MERVIX"};
constexpr DeviceIdentity kBootloader{0x2341, 0x004D, "MERVIX Bootloader"};

// The member's port when the member has the wanted identity; nothing when it
// has not or when one of its values cannot be read.
std::optional<DevicePort> MatchingPort(UsbDeviceWalk& walk, const DeviceIdentity& wanted) {
    try {
        const std::optional<UsbIds> ids = walk.ReadIds();
        if (!ids || ids->vendorId != wanted.vendorId || ids->productId != wanted.productId) {
            return std::nullopt;
        }
        const std::optional<std::string> description = walk.ReadBusReportedDescription();
        if (!description || !SameText(*description, wanted.description)) return std::nullopt;
        std::optional<DevicePort> port = walk.ReadPort();
        // A number that is not positive would read as "none" or "two ports".
        if (!port || port->number <= 0) return std::nullopt;
        return port;
    } catch (...) {
        return std::nullopt;
    }
}

bool NextMember(UsbDeviceWalk& walk) {
    try {
        return walk.Next();
    } catch (...) {
        return false;
    }
}

// Walks every member, so that a second matching device on another port is
// noticed; the same port reported twice counts once.
DevicePort FindUsbPort(RegistryScan* scan, const DeviceIdentity& wanted) {
    if (scan == nullptr) return {};
    std::unique_ptr<UsbDeviceWalk> walk;
    try {
        walk = scan->OpenUsbWalk();
    } catch (...) {
        return {};
    }
    if (!walk) return {};
    DevicePort recorded;
    while (NextMember(*walk)) {
        std::optional<DevicePort> port = MatchingPort(*walk, wanted);
        if (!port) continue;
        if (recorded.number == 0) {
            recorded = std::move(*port);
        } else if (port->name != recorded.name) {
            return DevicePort{-1, {}};
        }
    }
    return recorded;
}

std::string BuildPortListSignature(RegistryScan* scan) {
    std::vector<SerialPortEntry> ports;
    try {
        if (scan != nullptr) ports = scan->ListSerialPorts();
        SortPorts(ports);
    } catch (...) {
        // The signature is built from what the list holds.
    }
    std::string signature;
    for (const SerialPortEntry& port : ports) {
        signature += port.name;
        if (!port.identity.empty()) signature += "@" + port.identity;
        signature += '_';
    }
    return signature;
}

std::unique_ptr<RegistryScan> BeginScan(DeviceRegistry& registry) {
    try {
        return registry.BeginScan();
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

bool DeviceLookup::FindDevicePort(DevicePort& port) {
    port = DevicePort{};
    const std::unique_ptr<RegistryScan> scan = BeginScan(registry_);
    bool changed = false;
    try {
        std::string signature = BuildPortListSignature(scan.get());
        changed = !SameText(signature, portListSignature_);
        portListSignature_ = std::move(signature);
    } catch (...) {
        // Out of memory while building texts: report no change.
    }
    port = FindUsbPort(scan.get(), kApplicationFirmware);
    return changed;
}

DevicePort DeviceLookup::FindBootloaderPort() {
    const std::unique_ptr<RegistryScan> scan = BeginScan(registry_);
    return FindUsbPort(scan.get(), kBootloader);
}
