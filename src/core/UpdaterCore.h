#pragma once

#include <optional>
#include <string>

#include "core/DeviceState.h"
#include "core/FirmwareVersion.h"
#include "discovery/DeviceLookup.h"
#include "lock/DeviceLock.h"
#include "serial/ComPort.h"
#include "serial/Deadline.h"
#include "serial/SerialLink.h"

// Between one connection check and the next; after a port fault the next
// one is due at once.
inline constexpr int CheckIntervalMs = 1000;
inline constexpr int PortFaultRecheckMs = 1;

// The little state the connection check and the update procedure share: the
// one serial port, the lookups with their port-list signature, the version
// the update would write, the downgrade switch, whether the current
// connection has answered, and the last state found. Touched by one thread
// at a time.
class UpdaterCore : public SerialHost {
  public:
    explicit UpdaterCore(DeviceRegistry& registry) : lookup(registry) {}

    ComPort& SerialPort() override { return comPort; }
    SerialTrace* Trace() override { return trace; }
    void ScheduleImmediatePortCheck() override { nextCheckInMs = PortFaultRecheckMs; }

    ComPort comPort;
    DeviceLookup lookup;
    // When the next connection check is due, as the last check (or a port
    // fault since) left it.
    int nextCheckInMs = CheckIntervalMs;

    // What an update would write; nullopt for an image of unknown version,
    // which only the downgrade switch offers.
    std::optional<FirmwareVersion> offered = CarriedFirmwareVersion;
    bool allowDowngrade = false;
    bool deviceReady = false;  // a version query on this connection has answered
    DeviceState state;         // as the last check left it

    // The device the last connection attempt reached. An update follows it by
    // its USB port, not by a port name the system may give another device.
    FoundDevice checkedDevice;
    // One updater per device: held from the connection that precedes the
    // restart request until the device is back or the update has failed.
    DeviceLock deviceLock;
    // The command-line update takes the lock before it connects, so that of
    // two updaters started together exactly one goes on; the window, which
    // holds its port while connected, takes it when the update starts.
    bool lockBeforeConnecting = false;
    // After a written update: only the application on the checked device's
    // USB port counts as the device, until it is back or this deadline
    // passes; the check that ends the wait says how the device came back.
    bool awaitingReturn = false;
    Deadline returnDeadline{};
    // Set by a check that found no application port and exactly one device
    // waiting in its bootloader: its port name. Empty otherwise.
    std::string bootloaderPort;
    // Watches every exchange on the port (the tool's --verbose); may be null.
    SerialTrace* trace = nullptr;
};

// What the lock of a device is named after: its USB port path, or its port
// name where the registry tells no USB port.
std::string DeviceLockKey(const FoundDevice& device);
