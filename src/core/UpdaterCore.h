#pragma once

#include <string>

#include "core/CheckTimer.h"
#include "core/DeviceState.h"
#include "core/FirmwareVersion.h"
#include "discovery/DeviceLookup.h"
#include "lock/DeviceLock.h"
#include "serial/ComPort.h"
#include "serial/Deadline.h"
#include "serial/SerialLink.h"

// The little state the connection check and the update procedure share: the
// one serial port, the lookups with their port-list signature, the version
// the update would write, the downgrade switch, whether the current
// connection has answered, and the last state found. Touched by one thread
// at a time.
class UpdaterCore : public SerialHost {
  public:
    UpdaterCore(DeviceRegistry& registry, CheckTimer& checkTimer)
        : lookup(registry), checkTimer(checkTimer) {}

    ComPort& SerialPort() override { return comPort; }
    SerialTrace* Trace() override { return trace; }
    void ScheduleImmediatePortCheck() override {
        checkTimer.SetEnabled(false);
        checkTimer.SetInterval(1);
        checkTimer.SetEnabled(true);
    }

    ComPort comPort;
    DeviceLookup lookup;
    CheckTimer& checkTimer;

    FirmwareVersion offered = CarriedFirmwareVersion;  // what an update would write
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
    // USB port counts as the device, until it is back or this deadline passes.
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
