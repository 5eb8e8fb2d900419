#pragma once

// The connection check's timer as the logic sees it: when the next check is
// due. The faces that schedule checks read it after each one (the device
// thread of a window, the command-line tool's waits).
class CheckTimer {
  public:
    virtual ~CheckTimer() = default;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool Enabled() const = 0;
    virtual void SetInterval(int milliseconds) = 0;
    virtual int Interval() const = 0;
};
