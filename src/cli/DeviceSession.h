#pragma once

#include <functional>
#include <memory>

#include "app/CheckTimer.h"
#include "app/ConnectionCheck.h"
#include "app/UpdaterCore.h"
#include "cli/DeviceStatus.h"
#include "discovery/DeviceRegistry.h"

// The check timer as a plain record: the tool runs each check itself and
// only reads the interval a port fault may have shortened.
class PlainCheckTimer : public CheckTimer {
  public:
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    bool Enabled() const override { return enabled_; }
    void SetInterval(int milliseconds) override { interval_ = milliseconds; }
    int Interval() const override { return interval_; }

  private:
    bool enabled_ = true;
    int interval_ = 100;
};

// What the connection check shows, kept for the tool to print. Starts as the
// window starts: empty text, update button disabled.
class RecordedMonitorView : public MonitorView {
  public:
    void SetStatusText(const std::string& text) override { statusText_ = text; }
    std::string StatusText() const override { return statusText_; }
    void SetUpdateButtonEnabled(bool enabled) override { updateEnabled_ = enabled; }
    bool UpdateButtonEnabled() const override { return updateEnabled_; }
    void SetProgressPosition(int) override {}
    void SetAccessHint(const std::string& hint) override { accessHint_ = hint; }
    const std::string& AccessHint() const { return accessHint_; }

  private:
    std::string statusText_;
    bool updateEnabled_ = false;
    std::string accessHint_;
};

// The system's device registry, the shared state and the window's connection
// check, driven one check at a time.
class DeviceSession {
  public:
    DeviceSession(const FirmwareVersion& carried, bool allowDowngrade);

    // One connection check, exactly the window's.
    DeviceStatus Check();
    // Repeats the check with short sleeps until it connects or timeoutMs
    // passes; onChange sees every check whose status text differs from the
    // one before. Returns the last check's status.
    DeviceStatus WaitUntilConnected(int timeoutMs,
                                    const std::function<void(const DeviceStatus&)>& onChange);
    // Closes the port so the next check connects afresh.
    void ReleasePort();

    UpdaterCore& Core() { return core_; }

  private:
    std::unique_ptr<DeviceRegistry> registry_;
    PlainCheckTimer timer_;
    UpdaterCore core_;
    RecordedMonitorView view_;
};
