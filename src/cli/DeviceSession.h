#pragma once

#include <functional>
#include <memory>

#include "cli/DeviceStatus.h"
#include "core/RecordedMonitorView.h"
#include "core/SystemUpdaterCore.h"
#include "core/UpdaterCore.h"

// The system's device registry, the shared state and the window's connection
// check, driven one check at a time.
class DeviceSession {
  public:
    DeviceSession(const FirmwareVersion& carried, bool allowDowngrade);
    // Over a registry of its own: UsbPortRegistry for one device of several.
    DeviceSession(std::unique_ptr<DeviceRegistry> registry, const FirmwareVersion& carried,
                  bool allowDowngrade);

    // One connection check, exactly the window's.
    DeviceStatus Check();
    // Repeats the check with short sleeps until it connects or timeoutMs
    // passes; onChange sees every check whose status text differs from the
    // one before; stop, when given, ends the wait early once it holds.
    // Returns the last check's status.
    DeviceStatus WaitUntilConnected(int timeoutMs,
                                    const std::function<void(const DeviceStatus&)>& onChange,
                                    const std::function<bool()>& stop = {});
    // Closes the port so the next check connects afresh.
    void ReleasePort();

    UpdaterCore& Core() { return updater_.core; }

  private:
    SystemUpdaterCore updater_;
    RecordedMonitorView view_;
};
