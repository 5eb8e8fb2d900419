#pragma once

// The connection check's timer as the logic sees it (a QTimer in the window,
// a plain record in the command-line tool).
class CheckTimer {
  public:
    virtual ~CheckTimer() = default;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool Enabled() const = 0;
    virtual void SetInterval(int milliseconds) = 0;
    virtual int Interval() const = 0;
};
