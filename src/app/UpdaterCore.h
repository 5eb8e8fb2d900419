#pragma once

#include <cstdint>

#include "app/CheckTimer.h"
#include "discovery/DeviceLookup.h"
#include "serial/ComPort.h"
#include "serial/SerialLink.h"

// The little state the connection check and the update procedure share: the
// one serial port, the lookups with their port-list signature, the carried
// firmware version, the downgrade switch and DeviceReady. Owned by the face
// (window or command-line tool); touched only on its one thread.
class UpdaterCore : public SerialHost {
  public:
    UpdaterCore(DeviceRegistry& registry, CheckTimer& checkPortTimer)
        : lookup(registry), checkPortTimer(checkPortTimer) {}

    ComPort& SerialPort() override { return comPort; }
    void ScheduleImmediatePortCheck() override {
        checkPortTimer.SetEnabled(false);
        checkPortTimer.SetInterval(1);
        checkPortTimer.SetEnabled(true);
    }

    ComPort comPort;
    DeviceLookup lookup;
    CheckTimer& checkPortTimer;

    std::int32_t FirmwareMajor = 0;
    std::int32_t FirmwareMinor = 0;
    bool AllowDowngrade = false;
    bool DeviceReady = false;
};
