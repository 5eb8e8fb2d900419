#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "discovery/DevicePort.h"

// One serial port the system lists now. identity names the device behind the
// port so that a device replaced under the same name is noticed (Linux: the
// USB device's "busnum-devnum"); empty where the platform lists names only.
struct SerialPortEntry {
    std::string name;
    std::string identity;
};

struct UsbIds {
    std::int32_t vendorId = 0;
    std::int32_t productId = 0;
};

// A walk over the present USB device members. Each read concerns the current
// member and returns nothing when the value cannot be read, so the lookup
// skips that member. Reads are lazy: a member costs only what is asked of it.
// The walk releases its system resources when destroyed.
class UsbDeviceWalk {
  public:
    virtual ~UsbDeviceWalk() = default;
    // Moves to the next member (the first on the first call); false at the end.
    virtual bool Next() = 0;
    // Vendor and product ID; nothing when absent or unreadable.
    virtual std::optional<UsbIds> ReadIds() = 0;
    // The description the device reports on the bus.
    virtual std::optional<std::string> ReadBusReportedDescription() = 0;
    // The member's serial port; nothing when it has none.
    virtual std::optional<DevicePort> ReadPort() = 0;
    // Where the member sits on the USB; nothing when the registry does not
    // tell (the lookups then fall back to telling devices apart by port).
    virtual std::optional<UsbLocation> ReadUsbLocation() { return std::nullopt; }
};

// What one lookup reads of the registry: the port list and the USB walk.
// A lookup takes one scan and drops it when it ends, so a registry may read
// the system once for both; nothing is kept from one lookup to the next.
class RegistryScan {
  public:
    virtual ~RegistryScan() = default;
    // The serial ports present now, in any order. Throws when the list
    // cannot be read.
    virtual std::vector<SerialPortEntry> ListSerialPorts() = 0;
    // Starts a walk over the present USB devices; nullptr when the system's
    // device list cannot be opened (the lookups report the registry as
    // unreadable then, not as holding no device).
    virtual std::unique_ptr<UsbDeviceWalk> OpenUsbWalk() = 0;
};

// Tells a waiting lookup when the system's device list may have changed, so
// that the wait sleeps in the operating system instead of reading the list
// again and again. A change it reports may be none that matters; a change it
// misses is found by the next lookup the caller makes anyway.
class DeviceChangeWatch {
  public:
    virtual ~DeviceChangeWatch() = default;
    // Blocks until a change has been seen since the watch was made or since
    // the previous call, or until timeoutMs passes (0: does not block).
    // Returns whether a change was seen; the changes seen are used up.
    virtual bool WaitForChange(std::int64_t timeoutMs) = 0;
};

// What a DeviceChangeWatch reports: ports arriving only (a wait for a device
// to come), or ports leaving too (a reading of the list kept up to date).
enum class PortChanges { Arrivals, ArrivalsAndDepartures };

// The platform's device registry, the hardware seam of the lookups.
class DeviceRegistry {
  public:
    virtual ~DeviceRegistry() = default;
    virtual std::unique_ptr<RegistryScan> BeginScan() = 0;
    // A watch over the places where ports come and go, starting now;
    // nullptr when this registry cannot tell (the caller then looks again
    // after a short pause).
    virtual std::unique_ptr<DeviceChangeWatch> WatchChanges(PortChanges) { return nullptr; }
    // The USB port path when the registry shows only the device on that port;
    // empty when it shows every device.
    virtual std::string OnlyUsbPort() const { return {}; }
};
