#pragma once

#include <gtest/gtest.h>

#include <string>

#include "PtyPeer.h"
#include "TestHost.h"
#include "serial/Deadline.h"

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
