// The Win32 serial port under Wine, against a Linux pseudo-terminal mapped as
// COM5 with pty_peer.py on its other side.
#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <vector>

#include "PtyPeerClient.h"
#include "TestHost.h"
#include "serial/ComPort.h"
#include "serial/SerialLink.h"

namespace {

using Clock = std::chrono::steady_clock;

// The result is cut to whole milliseconds, so 999.9 ms counts as 999. The steady clock keeps a
// change of the system time from upsetting the timeouts and bounds below.
long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Each test gets its own peer connection and host. Reset comes before Open, so COM5 is opened on a
// fresh pty and not on one that an earlier test has filled or hung up.
class ComPortWin32 : public ::testing::Test {
  protected:
    void SetUp() override {
        peer.Reset();
        host.port.SetPort("COM5");
        ASSERT_NO_THROW(host.port.Open());
    }

    // Waits (sleeping in the OS) until count bytes are waiting or 5 s pass.
    int WaitForCount(int count) {
        // Gives the last count seen: short of count after a timeout, above it when more bytes came
        // in. Callers therefore compare it with the exact number they expect.
        const auto start = Clock::now();
        int waiting = host.port.InputCount();
        while (waiting < count && MillisecondsSince(start) < 5000) {
            host.port.WaitForInput(100);
            waiting = host.port.InputCount();
        }
        return waiting;
    }

    PtyPeerClient peer;
    TestHost host;
};

// 0 to 255, once each, so a line that acts on control characters such as 0x11 and 0x13, translates
// line ends or drops the top bit shows up.
std::vector<std::uint8_t> AllByteValues() {
    std::vector<std::uint8_t> bytes(256);
    std::iota(bytes.begin(), bytes.end(), 0);
    return bytes;
}

TEST_F(ComPortWin32, OpensTheMappedPortAndRefusesAnAbsentOne) {
    EXPECT_TRUE(host.port.Connected());
    EXPECT_EQ(host.port.Port(), "COM5");
    ComPort absent;
    absent.SetPort("COM77");
    EXPECT_THROW(absent.Open(), ComPortError);
    EXPECT_FALSE(absent.Connected());
}

TEST_F(ComPortWin32, SendsEveryByteValueUnchanged) {
    const std::vector<std::uint8_t> bytes = AllByteValues();
    EXPECT_EQ(host.port.Write(bytes.data(), static_cast<int>(bytes.size())), 256);
    EXPECT_EQ(peer.Receive(256, 5000), bytes);
}

TEST_F(ComPortWin32, ReceivesEveryByteValueUnchanged) {
    const std::vector<std::uint8_t> bytes = AllByteValues();
    peer.Send(bytes);
    ASSERT_EQ(WaitForCount(256), 256);
    std::vector<std::uint8_t> received(256);
    EXPECT_EQ(host.port.Read(received.data(), 256), 256);
    EXPECT_EQ(received, bytes);
    EXPECT_EQ(host.port.InputCount(), 0);
}

TEST_F(ComPortWin32, CountsWaitingBytesAndReadsNoMoreThanAsked) {
    peer.Send({1, 2, 3, 4, 5});
    ASSERT_EQ(WaitForCount(5), 5);
    std::uint8_t buffer[8] = {};
    // PortRead takes 3 of the 5 waiting bytes. The plain Read after it asks for 8 and gets just
    // the 2 that are left.
    EXPECT_EQ(PortRead(host, buffer, 3, 1000), 3);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 3), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(host.port.InputCount(), 2);
    EXPECT_EQ(host.port.Read(buffer, 8), 2);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 2), (std::vector<std::uint8_t>{4, 5}));
}

TEST_F(ComPortWin32, ReadOfMoreThanArrivesTimesOutLeavingTheBytesQueued) {
    peer.Send({7, 8});
    ASSERT_EQ(WaitForCount(2), 2);
    std::uint8_t buffer[3] = {};
    const auto start = Clock::now();
    // PortRead gives back 2, the number waiting, but takes none of them: InputCount is still 2
    // afterwards. The lower bound of 990 allows 10 ms for timer rounding.
    EXPECT_EQ(PortRead(host, buffer, 3, 1000), 2);
    const long long took = MillisecondsSince(start);
    EXPECT_GE(took, 990);
    EXPECT_LT(took, 5000);
    EXPECT_EQ(host.port.InputCount(), 2);
    // A timeout is no port fault: the port stays connected and no check is scheduled, unlike after
    // the hang-up below.
    EXPECT_TRUE(host.port.Connected());
    EXPECT_EQ(host.checksScheduled, 0);
}

TEST_F(ComPortWin32, WriteThatTheLineDoesNotTakeTimesOut) {
    // The peer reads nothing, so the pty fills up; then a one-byte write ends
    // by its timeout (100 ms per byte + 1000 ms) with nothing taken. The pty
    // may make a little room after the first stall, so one-byte writes go on
    // until one is refused.
    const std::vector<std::uint8_t> chunk(64, 0x55);
    const auto fillStart = Clock::now();
    int taken = 64;
    // Full chunks go out until one is cut short, which may still have taken 0 to 63 bytes. The 60
    // s limit ends the loop if the pty keeps on accepting.
    while (taken == 64 && MillisecondsSince(fillStart) < 60000) {
        taken = host.port.Write(chunk.data(), 64);
    }
    ASSERT_LT(taken, 64) << "the line never filled up";
    const std::uint8_t one = 0xAA;
    int oneTaken = 1;
    long long took = 0;
    for (int attempt = 0; attempt < 4096 && oneTaken != 0; ++attempt) {
        const auto start = Clock::now();
        oneTaken = host.port.Write(&one, 1);
        // Overwritten on each attempt, so the bounds below judge the last write, the refused one,
        // which should take about 1100 ms.
        took = MillisecondsSince(start);
    }
    EXPECT_EQ(oneTaken, 0);
    EXPECT_GE(took, 1000);
    EXPECT_LT(took, 10000);
}

TEST_F(ComPortWin32, HangUpTurnsIntoAPortFault) {
    peer.HangUp();
    std::uint8_t byte = 0;
    const auto start = Clock::now();
    // The 3000 ms allow the loss to be noticed during the read. The result must be below 1, the
    // port must count as disconnected, and exactly one check must have been scheduled.
    const std::int32_t got = PortRead(host, &byte, 1, 3000);
    EXPECT_LT(got, 1);
    EXPECT_LT(MillisecondsSince(start), 10000);
    EXPECT_FALSE(host.port.Connected());
    EXPECT_EQ(host.checksScheduled, 1);
}

}  // namespace
