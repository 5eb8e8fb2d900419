#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/DeviceState.h"
#include "core/SystemUpdaterCore.h"
#include "core/UpdateEnd.h"
#include "core/UpdaterCore.h"

// The system's device registry, the shared state and the window's connection
// check, driven one check at a time.
class DeviceSession {
  public:
    // offered: the version an update would write (nullopt: unknown);
    // allowDowngrade offers it whatever the device runs.
    DeviceSession(const std::optional<FirmwareVersion>& offered, bool allowDowngrade);
    // Over a registry of its own: UsbPortRegistry for one device of several.
    DeviceSession(std::unique_ptr<DeviceRegistry> registry,
                  const std::optional<FirmwareVersion>& offered, bool allowDowngrade);

    // One connection check, exactly the window's.
    DeviceState Check();
    // After a written update: repeats the check with short sleeps until one
    // says how the device came back (or did not, by the check's deadline);
    // onChange sees every check whose state differs from the one before.
    // nullopt when stop held first.
    std::optional<UpdateOutcome> WaitForReturn(
        const std::function<void(const DeviceState&)>& onChange, const std::function<bool()>& stop);
    // Closes the port so the next check connects afresh.
    void ReleasePort();

    UpdaterCore& Core() { return updater_.core; }

    // The name the device was chosen by (--device), for the end that does
    // not find it; empty when none was given.
    void SetChosenAs(std::string name) { chosenAs_ = std::move(name); }
    const std::string& ChosenAs() const { return chosenAs_; }
    // The USB port the session is held to; empty when it looks at every port.
    void SetUsbPort(std::string usbPort) { usbPort_ = std::move(usbPort); }
    const std::string& UsbPort() const { return usbPort_; }

  private:
    SystemUpdaterCore updater_;
    std::string chosenAs_;
    std::string usbPort_;
};
