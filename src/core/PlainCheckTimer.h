#pragma once

#include "core/CheckTimer.h"

// The check timer as a plain record, for a face that runs each check itself
// (the command-line tool, tests, benchmarks) and only reads what the check
// and the update procedure left on it.
class PlainCheckTimer : public CheckTimer {
  public:
    PlainCheckTimer() = default;
    PlainCheckTimer(bool enabled, int intervalMs) : enabled_(enabled), interval_(intervalMs) {}

    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    bool Enabled() const override { return enabled_; }
    void SetInterval(int milliseconds) override { interval_ = milliseconds; }
    int Interval() const override { return interval_; }

  private:
    bool enabled_ = true;
    int interval_ = 100;
};
