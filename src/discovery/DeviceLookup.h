#pragma once

#include <memory>
#include <string>

#include "discovery/DevicePort.h"
#include "discovery/DeviceRegistry.h"

// The two USB lookups and the port-list signature, over a device registry.
// Neither lookup throws; all outcomes are in the port and the changed flag.
class DeviceLookup {
  public:
    explicit DeviceLookup(DeviceRegistry& registry) : registry_(registry) {}

    // Finds the application firmware's port (port is reset first). Returns
    // the changed flag: true when the port-list signature differs, ignoring
    // case, from the previous call's.
    bool FindDevicePort(DevicePort& port);
    // Finds the bootloader's port. Does not touch the signature.
    DevicePort FindBootloaderPort();

    // The present serial ports sorted by ComparePortNumbers, each entry
    // followed by "_": "COM3_COM9_COM10_". An entry is the port name, plus
    // "@" and the device identity where the registry gives one
    // ("/dev/ttyACM0@1-7_"). Empty before the first FindDevicePort.
    const std::string& PortListSignature() const { return portListSignature_; }

  private:
    DeviceRegistry& registry_;
    std::string portListSignature_;
};

// The platform's registry: SetupAPI on Windows, sysfs on Linux (rooted at
// $MERVIX_SYSROOT when that is set).
std::unique_ptr<DeviceRegistry> CreateSystemRegistry();
