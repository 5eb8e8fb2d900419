#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "MonitorRig.h"
#include "PortAccessWithdrawn.h"

namespace {

TEST(PortAccess, RefusedOpenShowsTheFailureWithAHintUntilTheNextSuccess) {
    MonitorRig rig;
    ASSERT_TRUE(rig.started) << rig.sim.Error();
    {
        PortAccessWithdrawn withdrawn(rig.sim.Root(), "/dev/ttyACM0");
        ASSERT_TRUE(withdrawn.Withdrawn());
        rig.Check();
    }
    EXPECT_EQ(rig.view.statusText, "MERVIX on /dev/ttyACM0 - cannot connect");
    EXPECT_NE(rig.view.accessHint.find("/dev/ttyACM0"), std::string::npos) << rig.view.accessHint;
    EXPECT_NE(rig.view.accessHint.find("udev rule"), std::string::npos) << rig.view.accessHint;
    EXPECT_FALSE(rig.core.deviceReady);
    EXPECT_FALSE(rig.core.comPort.Connected());
    EXPECT_EQ(rig.VersionQueries(0), 0);

    rig.Check();
    EXPECT_EQ(rig.view.statusText, "MERVIX-3G v3.30 on /dev/ttyACM0 - connected");
    EXPECT_EQ(rig.view.accessHint, "");
}

TEST(PortAccess, PortHeldByAnotherProgramIsRetriedEveryCheckWithoutAHint) {
    MonitorRig rig;
    ASSERT_TRUE(rig.started) << rig.sim.Error();
    auto other = std::make_unique<ComPort>();
    other->SetPort("/dev/ttyACM0");
    ASSERT_NO_THROW(other->Open());

    for (int i = 0; i < 2; ++i) {
        rig.Check();
        EXPECT_EQ(rig.view.statusText, "MERVIX on /dev/ttyACM0 - cannot connect");
        EXPECT_EQ(rig.view.accessHint, "");
        EXPECT_EQ(rig.core.comPort.Port(), "/dev/ttyACM0");
        EXPECT_FALSE(rig.core.comPort.Connected());
        EXPECT_FALSE(rig.view.updateButtonEnabled);
    }
    other.reset();
    // The port list is unchanged: only the retry of a failed open connects.
    rig.Check();
    EXPECT_EQ(rig.view.statusText, "MERVIX-3G v3.30 on /dev/ttyACM0 - connected");
    EXPECT_EQ(rig.VersionQueries(1), 1);
}

}  // namespace
