/*
 * Finds serial devices of two known USB identities and reports them as search results, lists and a
 * change flag. A lookup opens one registry scan, lets WalkDevices turn its USB members into a
 * DeviceList, and then either sorts that list or lets SearchIn narrow it to one device.
 * CheckDevice also builds a text of the present ports from the same scan and compares it with the
 * one kept from the call before. Exceptions thrown by scans and walks end here as a null pointer,
 * a skipped member or a shorter list.
 */
#include "discovery/DeviceLookup.h"

#include <algorithm>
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
    DeviceMode mode;
    std::int32_t vendorId;
    std::int32_t productId;
    std::string_view description;  // compared ignoring case
};

// The product IDs differ between the entries, so at most one entry can match a member. Matching
// IDs are not enough: the description must agree too.
constexpr DeviceIdentity kIdentities[] = {
    {DeviceMode::Application, 0x2341, 0x804D, "LOSKAR MERVIX"},
    {DeviceMode::Bootloader, 0x2341, 0x004D, "MERVIX Bootloader"},
};

// The member as a matching device; nothing when it has neither identity or
// when one of the values that decide it cannot be read. A location that
// cannot be read leaves the location empty.
std::optional<FoundDevice> MatchingDevice(UsbDeviceWalk& walk) {
    try {
        // A member with foreign IDs is dropped after this one read, before its description and
        // port are asked for.
        const std::optional<UsbIds> ids = walk.ReadIds();
        if (!ids) return std::nullopt;
        const DeviceIdentity* identity = nullptr;
        for (const DeviceIdentity& candidate : kIdentities) {
            if (ids->vendorId == candidate.vendorId && ids->productId == candidate.productId) {
                identity = &candidate;
            }
        }
        if (identity == nullptr) return std::nullopt;
        const std::optional<std::string> description = walk.ReadBusReportedDescription();
        if (!description || !SameText(*description, identity->description)) return std::nullopt;
        std::optional<DevicePort> port = walk.ReadPort();
        if (!port || port->name.empty()) return std::nullopt;
        FoundDevice device{std::move(*port), identity->mode, {}};
        // This needs its own try block: an exception reaching the outer handler would drop a
        // device that has already matched.
        try {
            if (std::optional<UsbLocation> usb = walk.ReadUsbLocation()) {
                device.usb = std::move(*usb);
            }
        } catch (...) {
            // Without a location the device is still found, by its port.
        }
        return device;
    } catch (...) {
        return std::nullopt;
    }
}

// A throw while stepping counts as the end of the walk, so members found before it are kept. A
// throw while reading a member skips only that member.
bool NextMember(UsbDeviceWalk& walk) {
    try {
        return walk.Next();
    } catch (...) {
        return false;
    }
}

// Walks every member, so that a second matching device on another port is
// noticed; the same port reported twice in one mode counts once.
DeviceList WalkDevices(RegistryScan* scan) {
    DeviceList list;
    std::unique_ptr<UsbDeviceWalk> walk;
    try {
        // A null scan leaves walk null too, so a failed BeginScan is reported as an unreadable
        // registry and not as an empty list.
        if (scan != nullptr) walk = scan->OpenUsbWalk();
    } catch (...) {
        walk = nullptr;
    }
    if (!walk) {
        list.registryUnreadable = true;
        return list;
    }
    try {
        while (NextMember(*walk)) {
            std::optional<FoundDevice> device = MatchingDevice(*walk);
            if (!device) continue;
            // Mode and name must both agree: COM5 seen as application and as bootloader stays as
            // two entries, COM5 seen twice as application as one.
            const bool known =
                std::any_of(list.devices.begin(), list.devices.end(), [&](const FoundDevice& seen) {
                    return seen.mode == device->mode && seen.port.name == device->port.name;
                });
            if (!known) list.devices.push_back(std::move(*device));
        }
    } catch (...) {
        // Out of memory: the list holds what was found so far.
    }
    return list;
}

DeviceSearch SearchIn(const DeviceList& list, DeviceMode mode, std::string_view usbPortPath) {
    if (list.registryUnreadable) return {DeviceSearchOutcome::RegistryUnreadable, {}};
    DeviceSearch search;
    for (const FoundDevice& device : list.devices) {
        if (device.mode != mode) continue;
        // A device without a location has an empty portPath and so cannot match a path that was
        // asked for.
        if (!usbPortPath.empty() && device.usb.portPath != usbPortPath) continue;
        // The list holds a port once per mode, so a second hit is a different port: COM3 and COM7
        // both in the wanted mode give Several, with an empty device.
        if (search.outcome == DeviceSearchOutcome::Found) {
            return {DeviceSearchOutcome::Several, {}};
        }
        search = {DeviceSearchOutcome::Found, device};
    }
    return search;
}

std::string BuildPortListSignature(RegistryScan* scan) {
    std::vector<SerialPortEntry> ports;
    try {
        if (scan != nullptr) ports = scan->ListSerialPorts();
        // Sorting keeps a different listing order from looking like a change of ports. If the
        // listing throws, the signature is the same empty text as for no ports.
        SortPorts(ports);
    } catch (...) {
        // The signature is built from what the list holds.
    }
    std::string signature;
    for (const SerialPortEntry& port : ports) {
        signature += port.name;
        // With the identity, a device enumerated again under its old name shows up:
        // "/dev/ttyACM0@1-7_" becomes "/dev/ttyACM0@1-8_".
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

DeviceCheck DeviceLookup::CheckDevice(std::string_view usbPortPath) {
    const std::unique_ptr<RegistryScan> scan = BeginScan(registry_);
    DeviceCheck check;
    try {
        std::string signature = BuildPortListSignature(scan.get());
        // The comparison must come before the move replaces the old text. That text starts empty,
        // so the first call reports a change if a port is listed.
        check.listChanged = !SameText(signature, portListSignature_);
        portListSignature_ = std::move(signature);
    } catch (...) {
        // Out of memory while building texts: report no change.
    }
    // Runs whatever became of the signature, and on the same scan.
    check.search = SearchIn(WalkDevices(scan.get()), DeviceMode::Application, usbPortPath);
    return check;
}

DeviceList DeviceLookup::ListDevices() {
    const std::unique_ptr<RegistryScan> scan = BeginScan(registry_);
    DeviceList list = WalkDevices(scan.get());
    // The sort is stable, so a port listed in both modes keeps its walk order.
    std::stable_sort(list.devices.begin(), list.devices.end(),
                     [](const FoundDevice& a, const FoundDevice& b) {
                         return ComparePortNumbers(a.port.name, b.port.name) < 0;
                     });
    return list;
}

DeviceSearch DeviceLookup::FindDevice(DeviceMode mode, std::string_view usbPortPath) {
    const std::unique_ptr<RegistryScan> scan = BeginScan(registry_);
    return SearchIn(WalkDevices(scan.get()), mode, usbPortPath);
}

std::unique_ptr<DeviceChangeWatch> DeviceLookup::WatchChanges(PortChanges which) {
    try {
        return registry_.WatchChanges(which);
    } catch (...) {
        return nullptr;
    }
}

std::string ApplicationInstanceId() {
    static constexpr char Digits[] = "0123456789ABCDEF";
    const auto hex4 = [](std::int32_t value) {
        std::string text;
        // Takes four bits at a time from the top: 0x804D gives 8, 0, 4, D. Leading zeros stay, so
        // 0x004D gives "004D".
        for (int shift = 12; shift >= 0; shift -= 4) text += Digits[(value >> shift) & 0xF];
        return text;
    };
    for (const DeviceIdentity& identity : kIdentities)
        if (identity.mode == DeviceMode::Application)
            return "USB\\VID_" + hex4(identity.vendorId) + "&PID_" + hex4(identity.productId);
    return {};
}
