#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "SerialTestHost.h"
#include "serial/Deadline.h"
#include "serial/SerialLink.h"

namespace {

struct ReadCase {
    const char* name;
    std::string waiting;  // bytes queued before the call
    std::uint32_t wanted;
    std::int32_t timeoutMs;
    std::int32_t result;
    int leftQueued;          // bytes still waiting afterwards
    std::int64_t minTookMs;  // the call must have waited at least this long
};

}  // namespace

TEST_F(PtyTest, PortReadTakesExactlyTheWantedCountOrNothing) {
    const ReadCase cases[] = {
        {"3 of 5 waiting: taken at once", "abcde", 3, 1000, 3, 2, 0},
        {"2 of 3 then the deadline", "ab", 3, 1000, 2, 2, 999},
        {"timeout 0, enough waiting", "abc", 3, 0, 3, 0, 0},
        {"timeout 0, too few waiting", "a", 3, 0, 1, 1, 0},
        {"timeout 0, nothing waiting", "", 1, 0, 0, 0, 0},
        {"negative timeout, one pass", "a", 2, -50, 1, 1, 0},
        {"zero bytes wanted", "", 0, 1000, 0, 0, 0},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(PortWrite(host, "", 0, true), 0);  // start from an empty queue
        SendAndSettle(c.waiting);
        char buffer[8] = {};
        const std::int64_t start = NowMilliseconds();
        EXPECT_EQ(PortRead(host, buffer, c.wanted, c.timeoutMs), c.result);
        const std::int64_t took = NowMilliseconds() - start;
        EXPECT_GE(took, c.minTookMs);
        EXPECT_LT(took, c.minTookMs + 4000);
        if (c.result == static_cast<std::int32_t>(c.wanted)) {
            EXPECT_EQ(std::string(buffer, c.wanted), c.waiting.substr(0, c.wanted));
        }
        EXPECT_EQ(host.port.InputCount(), c.leftQueued);
        EXPECT_TRUE(host.port.Connected());
    }
    EXPECT_EQ(host.checksScheduled, 0);
}

TEST_F(PtyTest, PortReadWakesForBytesArrivingDuringTheWait) {
    peer.SendLater(300, "xyz");
    char buffer[3] = {};
    const std::int64_t start = NowMilliseconds();
    EXPECT_EQ(PortRead(host, buffer, 3, 10000), 3);
    EXPECT_LT(NowMilliseconds() - start, 5000);
    EXPECT_EQ(std::string(buffer, 3), "xyz");
}

TEST_F(PtyTest, PortReadWaitsForTheRestWhenSomeBytesAreWaiting) {
    SendAndSettle("x");
    peer.SendLater(300, "yz");
    char buffer[3] = {};
    const std::int64_t start = NowMilliseconds();
    EXPECT_EQ(PortRead(host, buffer, 3, 10000), 3);
    const std::int64_t took = NowMilliseconds() - start;
    EXPECT_GE(took, 250);
    EXPECT_LT(took, 5000);
    EXPECT_EQ(std::string(buffer, 3), "xyz");
}

TEST(SerialLinkClosed, ReadFaultsAndSchedulesTheCheckWriteDoesNot) {
    TestHost host;
    char byte = 0;
    EXPECT_EQ(PortRead(host, &byte, 1, 1000), 0);
    EXPECT_EQ(host.checksScheduled, 1);
    EXPECT_EQ(PortWrite(host, "abc", 3, true), 0);
    EXPECT_EQ(PortWrite(host, "abc", 3, false), 0);
    EXPECT_EQ(PortWriteText(host, "abc", true), 0);
    EXPECT_EQ(host.checksScheduled, 1);
}

TEST_F(PtyTest, PortWriteSendsTheBytesAndReturnsTheCount) {
    const std::string bytes("a\0\xff;", 4);
    EXPECT_EQ(PortWrite(host, bytes.data(), 4, false), 4);
    EXPECT_EQ(PortWriteText(host, "ver;", false), 4);
    EXPECT_EQ(peer.Receive(9, 1000), bytes + "ver;");
}

TEST_F(PtyTest, DrainThrowsAwayStaleBytesBeforeSending) {
    SendAndSettle("old!");
    EXPECT_EQ(PortWrite(host, "ab", 2, false), 2);
    EXPECT_EQ(host.port.InputCount(), 4);  // without the flag they stay queued
    EXPECT_EQ(PortWriteText(host, "cd", true), 2);
    EXPECT_EQ(host.port.InputCount(), 0);
    EXPECT_EQ(peer.Receive(5, 1000), "abcd");
    EXPECT_EQ(host.checksScheduled, 0);
}

TEST_F(PtyTest, DrainOfADeviceThatNeverStopsSendingEndsInAPortFault) {
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        const int fd = peer.MasterFd();
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        const std::string chunk(4096, 'x');
        while (!stop) {
            if (write(fd, chunk.data(), chunk.size()) >= 0) continue;
            pollfd room{fd, POLLOUT, 0};
            poll(&room, 1, 10);
        }
    });
    // The pseudo-terminal hands bytes on in bursts, so its queue can look
    // empty for an instant even under a flood and let a drain end early; such
    // a call must still be quick. Each call starts from a full queue, and one
    // of them must meet the limit; on a loaded machine the flood itself can
    // stall past the drain's read timeout, so many calls are allowed.
    int faults = 0;
    for (int attempt = 0; attempt < 40 && faults == 0; ++attempt) {
        const Deadline full = DeadlineAfter(5000);
        while (host.port.InputCount() < 4000 && !DeadlineReached(full)) host.port.WaitForInput(10);
        const std::int64_t start = NowMilliseconds();
        const std::int32_t sent = PortWriteText(host, "ver;", true);
        const std::int64_t took = NowMilliseconds() - start;
        EXPECT_LT(took, 5000);
        if (sent == 0) {
            ++faults;
            EXPECT_GE(took, 900);
        } else {
            EXPECT_EQ(sent, 4);
        }
    }
    stop = true;
    flood.join();
    EXPECT_EQ(faults, 1);
    EXPECT_FALSE(host.port.Connected());
    EXPECT_EQ(host.checksScheduled, 1);
}

TEST_F(PtyTest, DrainAfterAShortReadThrowsAwayWhatArrived) {
    SendAndSettle("ab");
    char buffer[3] = {};
    EXPECT_EQ(PortRead(host, buffer, 3, 200), 2);
    EXPECT_EQ(PortWriteText(host, "n;", true), 2);
    EXPECT_EQ(host.port.InputCount(), 0);
}

TEST_F(PtyTest, HangUpDuringAWaitIsAPortFault) {
    peer.HangUpLater(300);
    char byte = 0;
    const std::int64_t start = NowMilliseconds();
    EXPECT_LT(PortRead(host, &byte, 1, 10000), 1);
    EXPECT_LT(NowMilliseconds() - start, 5000);
    EXPECT_FALSE(host.port.Connected());
    EXPECT_EQ(host.checksScheduled, 1);
    // Closed for the rest of the exchange.
    EXPECT_EQ(PortWriteText(host, "x", true), 0);
    EXPECT_EQ(PortRead(host, &byte, 1, 100), 0);
    EXPECT_EQ(host.checksScheduled, 2);
}

TEST(SerialLinkHangUp, WriteToAVanishedDeviceIsAPortFault) {
    // Whether or not the write drains first, a port whose device has gone
    // is a failure of the port, not a port that was never open.
    for (const bool drain : {false, true}) {
        SCOPED_TRACE(drain ? "drain" : "no drain");
        PtyPeer peer;
        TestHost host;
        host.port.SetPort(peer.SlavePath());
        host.port.Open();
        peer.HangUp();
        EXPECT_EQ(PortWrite(host, "ver;", 4, drain), 0);
        EXPECT_FALSE(host.port.Connected());
        EXPECT_EQ(host.checksScheduled, 1);
    }
}

TEST_F(PtyTest, HangUpWithBytesWaitingReturnsAShortCount) {
    SendAndSettle("ab");
    peer.HangUpLater(300);
    char buffer[3] = {};
    EXPECT_LT(PortRead(host, buffer, 3, 10000), 3);
    EXPECT_FALSE(host.port.Connected());
    EXPECT_EQ(host.checksScheduled, 1);
}
