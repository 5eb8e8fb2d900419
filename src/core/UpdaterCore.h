#pragma once

#include <cstdint>
#include <string>

#include "core/CheckTimer.h"
#include "discovery/DeviceLookup.h"
#include "lock/DeviceLock.h"
#include "serial/ComPort.h"
#include "serial/Deadline.h"
#include "serial/SerialLink.h"

// The little state the connection check and the update procedure share: the
// one serial port, the lookups with their port-list signature, the carried
// firmware version, the downgrade switch and DeviceReady. Owned by the face
// (window or command-line tool); touched only on its one thread.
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

    std::int32_t FirmwareMajor = 0;
    std::int32_t FirmwareMinor = 0;
    bool AllowDowngrade = false;
    bool DeviceReady = false;

    // The device the last connection attempt reached. An update follows it by
    // its USB port, not by a port name the system may give another device.
    FoundDevice checkedDevice;
    // One updater per device: held from the connection that precedes the
    // restart request until the device is back or the update has failed.
    DeviceLock deviceLock;
    // The command-line update takes the lock before it connects, so that of
    // two updaters started together exactly one goes on; the window, which
    // holds its port while connected, takes it when the update starts.
    bool LockBeforeConnecting = false;
    // After a written update: only the application on the checked device's
    // USB port counts as the device, until it is back or this deadline passes.
    bool AwaitingReturn = false;
    Deadline returnDeadline{};
    // Watches every exchange on the port (the tool's --verbose); may be null.
    SerialTrace* trace = nullptr;
    // Set by a check that found no application port and exactly one device
    // waiting in its bootloader: its port name. Empty otherwise.
    std::string BootloaderPort;
};

// What the lock of a device is named after: its USB port path, or its port
// name where the registry tells no USB port.
std::string DeviceLockKey(const FoundDevice& device);
