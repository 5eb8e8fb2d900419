#pragma once

#include <QTimer>

#include "core/CheckTimer.h"

// The window's QTimer as the connection check's timer. Setting the interval
// of a running timer restarts it, as the check expects.
class QtCheckTimer : public CheckTimer {
  public:
    explicit QtCheckTimer(QTimer& timer) : timer_(timer) {}

    void SetEnabled(bool enabled) override {
        if (enabled)
            timer_.start();
        else
            timer_.stop();
    }
    bool Enabled() const override { return timer_.isActive(); }
    void SetInterval(int milliseconds) override { timer_.setInterval(milliseconds); }
    int Interval() const override { return timer_.interval(); }

  private:
    QTimer& timer_;
};
