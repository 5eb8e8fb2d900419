#pragma once

#include "serial/ComPort.h"
#include "serial/SerialLink.h"

// A host of its own for the serial routines: its own port, and a count of
// the connection checks they scheduled.
class TestHost : public SerialHost {
  public:
    ComPort& SerialPort() override { return port; }
    void ScheduleImmediatePortCheck() override { ++checksScheduled; }

    ComPort port;
    int checksScheduled = 0;
};
