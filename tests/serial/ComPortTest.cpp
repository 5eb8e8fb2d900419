/*
 * Exercises ComPort against a pseudo-terminal, whose other end, the peer, plays the device. Most
 * tests start with host.port already open on the peer's slave path; the plain ComPort tests make
 * their own port to cover the closed state and failed opens. Bytes are sent from one end and
 * checked at the other, and the peer can hang up to imitate a device being unplugged. Timed tests
 * use wide upper limits, so that a slow machine does not fail them.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "PtyPeer.h"
#include "SerialTestHost.h"
#include "serial/ComPort.h"
#include "serial/Deadline.h"

namespace {

// Builds the string byte by byte so that a NUL counts: {'a', 0, 'b'} gives three bytes, where a
// plain literal would end at the NUL.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

// Every byte value passes unchanged in both directions, NUL, CR, LF, XON,
// XOFF and 0xFF included.
std::string AllByteValues() {
    std::string s;
    // v is an int because a byte-sized counter would wrap from 255 to 0 and the loop would never
    // end.
    for (int v = 0; v < 256; ++v) s.push_back(static_cast<char>(v));
    return s;
}

}  // namespace

TEST(ComPort, DesignedNameIsComOneAndClosed) {
    ComPort port;
    EXPECT_EQ(port.Port(), "COM1");
    EXPECT_FALSE(port.Connected());
}

TEST(ComPort, CallsOnAClosedPortFail) {
    ComPort port;
    char byte = 0;
    EXPECT_THROW(port.InputCount(), ComPortError);
    EXPECT_THROW(port.Read(&byte, 1), ComPortError);
    EXPECT_THROW(port.Write(&byte, 1), ComPortError);
    // Closing is allowed in any state, so cleanup code need not ask first whether the port is
    // open.
    EXPECT_NO_THROW(port.Close());
    EXPECT_NO_THROW(port.SetConnected(false));
}

TEST(ComPort, OpeningAMissingDeviceFails) {
    ComPort port;
    port.SetPort("/nonexistent/ttyNONE");
    try {
        port.Open();
        // Without this the test would pass when Open throws nothing, since the checks sit in the
        // catch block.
        FAIL() << "opened a missing device";
    } catch (const ComPortError& e) {
        EXPECT_EQ(e.SystemError(), ENOENT);
        EXPECT_FALSE(e.AccessDenied());
    }
    EXPECT_FALSE(port.Connected());
}

TEST(ComPort, AccessDeniedOnlyForPermissionErrors) {
    const struct {
        int error;
        bool denied;
    } cases[] = {{EACCES, true}, {EPERM, true}, {ENOENT, false}, {EBUSY, false}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(ComPortError("x", c.error).AccessDenied(), c.denied);
    }
}

TEST_F(PtyTest, OpenConnectsAndCloseDisconnects) {
    EXPECT_TRUE(host.port.Connected());
    EXPECT_NO_THROW(host.port.Open());  // already open: nothing happens
    EXPECT_TRUE(host.port.Connected());
    host.port.SetConnected(false);
    EXPECT_FALSE(host.port.Connected());
    EXPECT_THROW(host.port.InputCount(), ComPortError);
    host.port.SetConnected(true);
    EXPECT_TRUE(host.port.Connected());
    host.port.Close();
    EXPECT_FALSE(host.port.Connected());
}

TEST_F(PtyTest, EveryByteValuePassesBothWays) {
    const std::string bytes = AllByteValues();
    ASSERT_EQ(host.port.Write(bytes.data(), static_cast<int>(bytes.size())), 256);
    // Asks for one byte more than was sent, so that an added byte, such as a CR turned into CR LF,
    // would show up.
    EXPECT_EQ(peer.Receive(257, 1000), bytes);

    SendAndSettle(bytes);
    std::string got(256, '\x55');
    EXPECT_EQ(host.port.Read(got.data(), 256), 256);
    EXPECT_EQ(got, bytes);
}

// The last command before a close (the bootloader's reset) must still reach
// the device: closing does not throw away what was written.
TEST_F(PtyTest, BytesWrittenJustBeforeACloseStillArrive) {
    const std::string reset = "WE000ED0C,05FA0004#";
    // 19 is the whole command: W, eight hex digits, a comma, eight hex digits and #.
    ASSERT_EQ(host.port.Write(reset.data(), static_cast<int>(reset.size())), 19);
    host.port.Close();
    EXPECT_EQ(peer.Receive(reset.size(), 2000), reset);
}

TEST_F(PtyTest, ReadTakesAtMostWhatIsWaitingWithoutWaiting) {
    char buffer[8] = {};
    // An empty queue is no error on an open port: the result is 0, whereas a closed port throws.
    EXPECT_EQ(host.port.Read(buffer, 8), 0);
    SendAndSettle(Bytes({'a', 0, 'b'}));
    EXPECT_EQ(host.port.InputCount(), 3);
    // Of the three waiting bytes two are taken and one stays; the next call asks for eight and
    // gets that one.
    EXPECT_EQ(host.port.Read(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), Bytes({'a', 0}));
    EXPECT_EQ(host.port.InputCount(), 1);
    EXPECT_EQ(host.port.Read(buffer, 8), 1);
    EXPECT_EQ(buffer[0], 'b');
}

TEST_F(PtyTest, SecondPortOnTheSameDeviceIsRefused) {
    ComPort second;
    second.SetPort(peer.SlavePath());
    // An open port holds its device exclusively, and the refused attempt must leave the first
    // holder connected.
    EXPECT_THROW(second.Open(), ComPortError);
    EXPECT_FALSE(second.Connected());
    EXPECT_TRUE(host.port.Connected());

    host.port.Close();
    // Close gives up the exclusive hold, so the same object that was refused can now open the
    // device.
    EXPECT_NO_THROW(second.Open());
    EXPECT_TRUE(second.Connected());
}

TEST_F(PtyTest, RenamingAnOpenPortReopensUnderTheNewName) {
    PtyPeer other;
    // On an open port SetPort closes the old device and opens the new one; the write below shows
    // that traffic really goes to the new device.
    host.port.SetPort(other.SlavePath());
    EXPECT_EQ(host.port.Port(), other.SlavePath());
    ASSERT_TRUE(host.port.Connected());
    ASSERT_EQ(host.port.Write("x", 1), 1);
    EXPECT_EQ(other.Receive(1, 2000), "x");

    // The first device is free again.
    ComPort first;
    first.SetPort(peer.SlavePath());
    EXPECT_NO_THROW(first.Open());
}

TEST_F(PtyTest, SettingTheSameNameKeepsTheHandle) {
    SendAndSettle("q");
    host.port.SetPort(peer.SlavePath());
    // A reopen would have been a fresh open; the waiting byte shows it was not.
    EXPECT_EQ(host.port.InputCount(), 1);
}

TEST_F(PtyTest, RenamingToAMissingDeviceFailsAndLeavesThePortClosed) {
    // The new name is stored even though its open fails, and the port does not fall back to the
    // old device. The caller has to handle the exception and finds the port closed.
    EXPECT_THROW(host.port.SetPort("/nonexistent/ttyNONE"), ComPortError);
    EXPECT_EQ(host.port.Port(), "/nonexistent/ttyNONE");
    EXPECT_FALSE(host.port.Connected());
}

TEST(ComPort, RenamingAClosedPortOnlyStoresTheName) {
    ComPort port;
    EXPECT_NO_THROW(port.SetPort("/nonexistent/ttyNONE"));
    EXPECT_EQ(port.Port(), "/nonexistent/ttyNONE");
    EXPECT_FALSE(port.Connected());
}

TEST_F(PtyTest, StaysConnectedWhileTheDeviceIsThere) {
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(host.port.Connected());
    // Asking sends nothing to the device.
    EXPECT_EQ(peer.Receive(1, 200), "");
}

TEST_F(PtyTest, HangUpMakesConnectedFalseAndClosesTheHandle) {
    peer.HangUp();
    // Connected does more than return a flag: it notices the hang-up and closes the handle, which
    // is why InputCount then throws as on a port that was never opened.
    EXPECT_FALSE(host.port.Connected());
    EXPECT_THROW(host.port.InputCount(), ComPortError);  // closed, not merely marked
    EXPECT_FALSE(host.port.Connected());
}

TEST_F(PtyTest, CallsOnAHungUpHandleFail) {
    peer.HangUp();
    char byte = 0;
    // Straight to the calls, without asking Connected first.
    EXPECT_THROW(host.port.Read(&byte, 1), ComPortError);
    EXPECT_THROW(host.port.Write(&byte, 1), ComPortError);
}

TEST_F(PtyTest, WaitForInputWakesOnTheFirstByte) {
    peer.SendLater(200, "z");
    const std::int64_t start = NowMilliseconds();
    host.port.WaitForInput(10000);
    // 5000 lies far above the 200 ms delay and far below the 10000 ms timeout, so only a wait
    // ended by the byte passes.
    EXPECT_LT(NowMilliseconds() - start, 5000);
    EXPECT_GE(host.port.InputCount(), 1);
}

TEST_F(PtyTest, WaitForInputEndsAtItsTimeout) {
    const std::int64_t start = NowMilliseconds();
    host.port.WaitForInput(300);
    const std::int64_t took = NowMilliseconds() - start;
    // One millisecond less than asked for leaves room for rounding between the wait and the clock.
    EXPECT_GE(took, 299);
    EXPECT_LT(took, 5000);
    EXPECT_EQ(host.port.InputCount(), 0);
}

TEST_F(PtyTest, WaitForInputWakesOnHangUp) {
    peer.HangUpLater(200);
    const std::int64_t start = NowMilliseconds();
    // The hang-up ends the wait early without an exception; the caller learns of it from Connected
    // afterwards.
    host.port.WaitForInput(10000);
    EXPECT_LT(NowMilliseconds() - start, 5000);
    EXPECT_FALSE(host.port.Connected());
}

TEST(ComPortSysroot, DevNamesOpenUnderTheSysrootAndKeepTheirName) {
    PtyPeer peer;
    // The process id keeps test processes running at the same time from sharing a directory.
    const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                       ("mervix-serial-sysroot-" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "dev");
    std::filesystem::create_symlink(peer.SlavePath(), root / "dev" / "ttyMX0");
    // Has to be set before Open, which looks for /dev/ttyMX0 below this root and so reaches the
    // pseudo-terminal through the link.
    ASSERT_EQ(setenv("MERVIX_SYSROOT", root.c_str(), 1), 0);
    {
        // The inner block destroys the port before the variable and the directory go away.
        ComPort port;
        port.SetPort("/dev/ttyMX0");
        EXPECT_NO_THROW(port.Open());
        EXPECT_EQ(port.Port(), "/dev/ttyMX0");
        EXPECT_TRUE(port.Connected());
        EXPECT_EQ(port.Write("s", 1), 1);
        EXPECT_EQ(peer.Receive(1, 2000), "s");
    }
    // The environment belongs to the whole process, so a value left behind would redirect the /dev
    // names of later tests.
    unsetenv("MERVIX_SYSROOT");
    std::filesystem::remove_all(root);
}
