#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// A private message bus (dbus-daemon) with a stand-in for logind's inhibitor
// service on it (standin_login1.py), for tests of the machine kept awake.
// While it runs, DBUS_SYSTEM_BUS_ADDRESS points at its bus, so the code under
// test takes its inhibitors there; both children are stopped, and the
// variable put back, when the object goes.
class StandInLogind {
  public:
    StandInLogind();
    ~StandInLogind();
    StandInLogind(const StandInLogind&) = delete;
    StandInLogind& operator=(const StandInLogind&) = delete;

    // Empty once the service is on the bus; else what went wrong.
    const std::string& Error() const { return error_; }

    // What the service noted, in order, after its "ready": "take
    // WHAT|WHO|WHY|MODE" for each inhibitor taken, "release" for each one
    // whose holder let it go.
    std::vector<std::string> Journal() const;
    // Waits up to timeoutMs for the journal to hold count entries; the
    // journal as it is then.
    std::vector<std::string> WaitForJournal(std::size_t count, int timeoutMs = 10000) const;
    // Inhibitors taken and not yet released.
    int Held() const;

  private:
    std::string directory_;
    std::string journalPath_;
    pid_t bus_ = -1;
    pid_t service_ = -1;
    bool hadAddress_ = false;
    std::string oldAddress_;
    std::string error_;
};
