/*
 * Follows the connection through several checks while simulated devices and foreign serial ports
 * come and go. Each test gets a fresh rig, changes what is plugged in, runs a check and compares
 * the status, the port and the number of version queries. The query count tells a connection that
 * was kept from one that was made anew, which the status text alone cannot do. The tests call the
 * checks themselves, so a change on the bus has no effect on the view until the next call.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "MonitorRig.h"

namespace {

constexpr const char* DevicePortName = "/dev/ttyACM0";
const std::string ConnectedText = "MERVIX-3G v3.30 on /dev/ttyACM0 - connected";

// Holds for no device as well as for several: in both cases no port is chosen, nothing can be
// updated, and the next check comes at the normal pace of one second.
void ExpectNoSingleDevice(const MonitorRig& rig, const std::string& status) {
    EXPECT_EQ(rig.view.statusText, status);
    EXPECT_EQ(rig.core.comPort.Port(), "");
    EXPECT_FALSE(rig.core.deviceReady);
    EXPECT_FALSE(rig.view.updateButtonEnabled);
    EXPECT_EQ(rig.last.nextCheckInMs, 1000);
}

// Checks at the pace each check sets, until the status shows `status`.
bool CheckUntilStatus(MonitorRig& rig, const std::string& status, int checks = 20) {
    for (int i = 0; i < checks; ++i) {
        // The wait comes first and uses the pace set by the check before, so the caller must have
        // run one already. At 1000 ms a check, the default of 20 checks waits up to about 20
        // seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(rig.last.nextCheckInMs));
        rig.Check();
        if (rig.view.statusText == status) return true;
    }
    return false;
}

class ConnectionStates : public testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works with a simulator
    // that did not start.
    void SetUp() override { ASSERT_TRUE(rig.started) << rig.sim.Error(); }

    void Connect() {
        rig.Check();
        ASSERT_EQ(rig.view.statusText, ConnectedText);
        ASSERT_EQ(rig.VersionQueries(1), 1);
    }

    MonitorRig rig;
};

TEST_F(ConnectionStates, FirstCheckWithoutDeviceShowsAbsence) {
    ASSERT_TRUE(rig.sim.Unplug());
    rig.Check();
    ExpectNoSingleDevice(rig, "MERVIX not detected");
    EXPECT_FALSE(rig.core.comPort.Connected());
}

TEST_F(ConnectionStates, UnplugLeadsToAbsenceWithThePortClosed) {
    Connect();
    // Makes sure the button was on before, so that finding it off after the unplugging proves a
    // change.
    ASSERT_TRUE(rig.view.updateButtonEnabled);
    ASSERT_TRUE(rig.sim.Unplug());
    rig.Check();
    ExpectNoSingleDevice(rig, "MERVIX not detected");
    EXPECT_FALSE(rig.core.comPort.Connected());
}

TEST_F(ConnectionStates, ChecksWhileConnectedSendNothing) {
    Connect();
    // The count is taken once the device has settled, so that commands still on their way from
    // connecting are not put down to the later checks.
    const std::size_t received = rig.SettledCommandCount();
    for (int i = 0; i < 3; ++i) rig.Check();
    EXPECT_EQ(rig.SettledCommandCount(), received);
    EXPECT_EQ(rig.view.statusText, ConnectedText);
    EXPECT_TRUE(rig.core.comPort.Connected());
}

TEST_F(ConnectionStates, ForeignSerialPortsComingAndGoingLeaveTheConnectionAlone) {
    Connect();
    for (const bool usbSerialAdapter : {false, true}) {
        const std::string foreign = rig.sim.AddForeignPort(usbSerialAdapter);
        ASSERT_FALSE(foreign.empty());
        rig.Check();
        ASSERT_TRUE(rig.sim.RemoveForeignPort(foreign));
        rig.Check();
    }
    // Still the one query from Connect: the four changes of the port list neither closed the port
    // nor caused a new attempt.
    EXPECT_EQ(rig.VersionQueries(1), 1);
    EXPECT_EQ(rig.view.statusText, ConnectedText);
    EXPECT_TRUE(rig.core.comPort.Connected());
}

TEST_F(ConnectionStates, TwoDevicesThenOneLeavingGivesAnAttempt) {
    const int second = rig.sim.AddDevice();
    ASSERT_GT(second, 0);
    rig.Check();
    ExpectNoSingleDevice(rig, "ERROR: Multiple MERVIX found");
    // A second check with both devices still there must keep the error and not pick one of them.
    rig.Check();
    EXPECT_EQ(rig.view.statusText, "ERROR: Multiple MERVIX found");

    ASSERT_TRUE(rig.sim.RemoveDevice(second));
    rig.Check();
    EXPECT_EQ(rig.view.statusText, ConnectedText);
    // The remaining device is asked once, after the other has gone. The removed one was never
    // asked, so no query went out while the choice was open.
    EXPECT_EQ(rig.VersionQueries(1, 0), 1);
    EXPECT_EQ(rig.VersionQueries(0, second), 0);
}

// From the absent state only a change of the port list makes an attempt:
// here the lookup has already seen the returned device's port before the check.
TEST_F(ConnectionStates, AbsentStateWaitsForAChangeOfThePortList) {
    ASSERT_TRUE(rig.sim.Unplug());
    rig.Check();
    ASSERT_EQ(rig.view.statusText, "MERVIX not detected");
    ASSERT_TRUE(rig.sim.Plug());
    ASSERT_TRUE(rig.sim.WaitState(SimState::Application));
    // This direct call uses up the change of the port list, so the check that follows finds
    // nothing new and stays in the absent state.
    ASSERT_EQ(rig.core.lookup.CheckDevice().search.device.port.name, DevicePortName);

    rig.Check();
    EXPECT_EQ(rig.view.statusText, "MERVIX not detected");
    EXPECT_EQ(rig.core.comPort.Port(), "");
    EXPECT_EQ(rig.VersionQueries(0), 0);

    // Any change of the list will do, even a port that is no MERVIX: the attempt it sets off finds
    // the device that was there all along.
    const std::string foreign = rig.sim.AddForeignPort();
    ASSERT_FALSE(foreign.empty());
    rig.Check();
    EXPECT_EQ(rig.view.statusText, ConnectedText);
}

TEST_F(ConnectionStates, HangUpDuringTheQueryBringsTheNextCheckForward) {
    ASSERT_TRUE(rig.sim.SetFault(0, "hangup-ver"));
    rig.Check();
    EXPECT_EQ(rig.view.statusText, "MERVIX on /dev/ttyACM0 - cannot connect");
    EXPECT_FALSE(rig.core.comPort.Connected());
    // The port closed in the middle of the query, so the next check is due after 1 ms instead of
    // the usual 1000.
    EXPECT_EQ(rig.last.nextCheckInMs, 1);

    // The device comes back after its re-enumeration delay; checks at the
    // pace they set find it again.
    EXPECT_TRUE(CheckUntilStatus(rig, ConnectedText));
    EXPECT_EQ(rig.last.nextCheckInMs, 1000);
}

// The device that comes back under the same name answers differently, so the
// status can only show it after a fresh query.
constexpr const char* ReturningReply = "ver-reply=SW 3.31, HW 2\\r";
const std::string ReturnedText = "MERVIX-4G v3.31 on /dev/ttyACM0 - connected";

// The port has the same name before and after and no check saw it missing, so comparing names
// would not reveal the replug. The second version query and the changed reply, 3.31 with HW 2
// shown as MERVIX-4G, prove that the old connection was given up.
TEST_F(ConnectionStates, QuickReplugWithoutACheckInBetweenReconnects) {
    Connect();
    ASSERT_TRUE(rig.sim.SetFault(0, ReturningReply));
    ASSERT_TRUE(rig.sim.Replug());
    ASSERT_TRUE(rig.sim.WaitState(SimState::Application));
    ASSERT_EQ(rig.sim.PortName(), DevicePortName);
    rig.Check();
    EXPECT_EQ(rig.view.statusText, ReturnedText);
    EXPECT_EQ(rig.VersionQueries(2), 2);
    EXPECT_TRUE(rig.core.comPort.Connected());
}

// Here a check does see the device missing, so the way back leads through the absent state and the
// change of the port list when the device returns.
TEST_F(ConnectionStates, ReplugUnderTheSameNameAfterAnAbsentCheckReconnects) {
    Connect();
    ASSERT_TRUE(rig.sim.Unplug());
    rig.Check();
    ASSERT_EQ(rig.view.statusText, "MERVIX not detected");
    ASSERT_TRUE(rig.sim.SetFault(0, ReturningReply));
    ASSERT_TRUE(rig.sim.Plug());
    ASSERT_TRUE(rig.sim.WaitState(SimState::Application));
    ASSERT_EQ(rig.sim.PortName(), DevicePortName);
    rig.Check();
    EXPECT_EQ(rig.view.statusText, ReturnedText);
    EXPECT_EQ(rig.VersionQueries(2), 2);
}

}  // namespace
