#pragma once

#include <functional>
#include <memory>

#include "core/DeviceState.h"
#include "core/SystemUpdaterCore.h"
#include "core/UpdaterCore.h"

// The system's device registry, the shared state and the window's connection
// check, driven one check at a time.
class DeviceSession {
  public:
    // offered: the version an update would write; allowDowngrade offers it
    // whatever the device runs.
    DeviceSession(const FirmwareVersion& offered, bool allowDowngrade);
    // Over a registry of its own: UsbPortRegistry for one device of several.
    DeviceSession(std::unique_ptr<DeviceRegistry> registry, const FirmwareVersion& offered,
                  bool allowDowngrade);

    // One connection check, exactly the window's.
    DeviceState Check();
    // Repeats the check with short sleeps until it connects or timeoutMs
    // passes; onChange sees every check whose state differs from the one
    // before; stop, when given, ends the wait early once it holds. Returns
    // the last check's state.
    DeviceState WaitUntilConnected(int timeoutMs,
                                   const std::function<void(const DeviceState&)>& onChange,
                                   const std::function<bool()>& stop = {});
    // Closes the port so the next check connects afresh.
    void ReleasePort();

    UpdaterCore& Core() { return updater_.core; }

  private:
    SystemUpdaterCore updater_;
};
