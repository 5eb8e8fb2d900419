#pragma once

#include <gtest/gtest.h>

#include <string>

#include "PtyPeer.h"
#include "serial/ComPort.h"
#include "serial/Deadline.h"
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

// A host whose port is open on the slave side of a fresh pseudo-terminal.
class PtyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        host.port.SetPort(peer.SlavePath());
        host.port.Open();
    }

    // Sends bytes from the device side and waits (up to 5 s) until the port
    // reports all of them waiting, so that a test starts from a known queue.
    void SendAndSettle(const std::string& bytes) {
        const int before = host.port.InputCount();
        peer.Send(bytes);
        WaitForWaiting(before + static_cast<int>(bytes.size()));
    }

    void WaitForWaiting(int count) {
        const Deadline deadline = DeadlineAfter(5000);
        while (host.port.InputCount() < count && !DeadlineReached(deadline))
            host.port.WaitForInput(1);
        ASSERT_EQ(host.port.InputCount(), count);
    }

    PtyPeer peer;
    TestHost host;
};
