#pragma once

#include <memory>
#include <string>
#include <vector>

#include "SimDevice.h"
#include "app/CheckTimer.h"
#include "app/ConnectionCheck.h"
#include "app/UpdaterCore.h"
#include "discovery/DeviceLookup.h"

// The check timer as a plain record: the test runs the checks itself.
class RecordedCheckTimer : public CheckTimer {
  public:
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    bool Enabled() const override { return enabled_; }
    void SetInterval(int milliseconds) override { interval_ = milliseconds; }
    int Interval() const override { return interval_; }

  private:
    bool enabled_ = true;
    int interval_ = 100;
};

// A view that keeps what the check shows, starting as the window starts.
class RecordedView : public MonitorView {
  public:
    void SetStatusText(const std::string& text) override { statusText = text; }
    std::string StatusText() const override { return statusText; }
    void SetUpdateButtonEnabled(bool enabled) override { updateButtonEnabled = enabled; }
    bool UpdateButtonEnabled() const override { return updateButtonEnabled; }
    void SetProgressPosition(int position) override { progressPosition = position; }
    void SetAccessHint(const std::string& hint) override { accessHint = hint; }

    std::string statusText;
    bool updateButtonEnabled = false;
    int progressPosition = -1;  // not set yet
    std::string accessHint;
};

// The connection check over the real port and the real lookup, pointed at
// a simulated device. The carried firmware is 3.33. Members are built in
// order: the simulator first, as the registry reads its root.
class MonitorRig {
  public:
    explicit MonitorRig(SimOptions options = {});
    ~MonitorRig();

    // Runs one check; returns how long it took in milliseconds.
    long long Check();
    // The "ver;" queries device `device` has received. The simulator records
    // a command a moment after its last byte, so this waits (up to 5 s) for
    // `expected` of them, then a little longer for any surplus.
    int VersionQueries(int expected, int device = 0) const;
    // All commands device `device` has received, once the record has settled.
    std::size_t SettledCommandCount(int device = 0) const;

    SimDevice sim;
    const bool started;
    std::unique_ptr<DeviceRegistry> registry;
    RecordedCheckTimer timer;
    RecordedView view;
    UpdaterCore core;
};
