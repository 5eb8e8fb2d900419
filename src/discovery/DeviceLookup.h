#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/DevicePort.h"
#include "discovery/DeviceRegistry.h"

// How a search for one device ended.
enum class DeviceSearchOutcome {
    NotFound,
    Found,
    Several,             // matching devices on two or more ports
    RegistryUnreadable,  // the system's device list could not be read
};

struct DeviceSearch {
    DeviceSearchOutcome outcome = DeviceSearchOutcome::NotFound;
    FoundDevice device;  // set when Found
};

// Every matching port, in both modes, ordered by port name.
struct DeviceList {
    bool registryUnreadable = false;
    std::vector<FoundDevice> devices;
};

// The application lookup of a connection check: the search and whether the
// port list changed since the previous check.
struct DeviceCheck {
    bool listChanged = false;
    DeviceSearch search;
};

// The USB lookups and the port-list signature, over a device registry. No
// lookup throws; all outcomes are in what they return.
class DeviceLookup {
  public:
    explicit DeviceLookup(DeviceRegistry& registry) : registry_(registry) {}

    // Searches for the application firmware and tells whether the port-list
    // signature differs, ignoring case, from the previous call's; with a
    // usbPortPath, only an application on that USB port counts (as in
    // FindDevice).
    DeviceCheck CheckDevice(std::string_view usbPortPath = {});
    // Every matching port with its mode and USB location. Does not touch the
    // signature.
    DeviceList ListDevices();
    // The device in the given mode on the USB port usbPortPath; a matching
    // device on any other USB port is ignored. An empty usbPortPath searches
    // every port (two ports give Several), for devices whose USB port could
    // not be had. Does not touch the signature.
    DeviceSearch FindDevice(DeviceMode mode, std::string_view usbPortPath = {});

    // A watch over the registry's changes, for a wait between lookups;
    // nullptr when the registry cannot tell (or the watch fails).
    std::unique_ptr<DeviceChangeWatch> WatchChanges(PortChanges which);
    // The one USB port the registry shows; empty when it shows every device.
    std::string OnlyUsbPort() const { return registry_.OnlyUsbPort(); }

    // The present serial ports sorted by ComparePortNumbers, each entry
    // followed by "_": "COM3_COM9_COM10_". An entry is the port name, plus
    // "@" and the device identity where the registry gives one
    // ("/dev/ttyACM0@1-7_"). Empty before the first CheckDevice.
    const std::string& PortListSignature() const { return portListSignature_; }

  private:
    DeviceRegistry& registry_;
    std::string portListSignature_;
};

// The platform's registry: SetupAPI on Windows, sysfs on Linux (rooted at
// $MERVIX_SYSROOT when that is set).
std::unique_ptr<DeviceRegistry> CreateSystemRegistry();

// The application firmware's USB identity as an instance id,
// "USB\VID_2341&PID_804D": what every device of the family shares.
std::string ApplicationInstanceId();
