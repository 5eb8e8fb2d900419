#pragma once

#include <cstdint>

#include "core/CheckTimer.h"
#include "discovery/DeviceLookup.h"
#include "serial/ComPort.h"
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
    // Watches every exchange on the port (the tool's --verbose); may be null.
    SerialTrace* trace = nullptr;
};
