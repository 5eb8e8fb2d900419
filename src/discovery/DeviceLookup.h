#pragma once

#include <cstdint>
#include <memory>
#include <string>

class DeviceRegistry;

// Result of a USB lookup. number follows the port-number convention:
// 0 no matching device, -1 matching devices on two or more ports, > 0 found.
// name is the platform's port name when number > 0 ("COM7", "/dev/ttyACM0").
struct DevicePort {
    std::int32_t number = 0;
    std::string name;
};

// The two USB lookups and the port-list signature, over a device registry.
class DeviceLookup {
public:
    explicit DeviceLookup(DeviceRegistry& registry) : registry_(registry) {}

    // Finds the application firmware's port. Returns the changed flag: true
    // when the port-list signature differs from the previous call's.
    bool FindDevicePort(DevicePort& port);
    // Finds the bootloader's port. Does not touch the signature.
    DevicePort FindBootloaderPort();

    const std::string& PortListSignature() const { return portListSignature_; }

private:
    DeviceRegistry& registry_;
    std::string portListSignature_;
};

// The platform's registry: SetupAPI on Windows, sysfs on Linux (rooted at
// $MERVIX_SYSROOT when that is set).
std::unique_ptr<DeviceRegistry> CreateSystemRegistry();
