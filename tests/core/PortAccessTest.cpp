/*
 * Checks what the user is told when the device's port cannot be opened, and that the connection
 * recovers by itself. Two tests put an obstacle in the way of a simulated device, run the
 * connection check, remove the obstacle and check again on the same rig. The last test asks for
 * the hint text directly, with a temporary directory posing as the system root.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "MonitorRig.h"
#include "PortAccessWithdrawn.h"
#include "core/PortAccessHint.h"

namespace {

TEST(PortAccess, RefusedOpenShowsTheFailureWithAHintUntilTheNextSuccess) {
    MonitorRig rig;
    ASSERT_TRUE(rig.started) << rig.sim.Error();
    {
        // The inner block bounds the life of this object: the access is withdrawn for one check
        // only, and the later check expects the port to open again.
        PortAccessWithdrawn withdrawn(rig.sim.Root(), "/dev/ttyACM0");
        ASSERT_TRUE(withdrawn.Withdrawn());
        rig.Check();
    }
    EXPECT_EQ(rig.view.statusText, "MERVIX on /dev/ttyACM0 - cannot connect");
    EXPECT_NE(rig.view.accessHint.find("/dev/ttyACM0"), std::string::npos) << rig.view.accessHint;
    EXPECT_NE(rig.view.accessHint.find("udev rule"), std::string::npos) << rig.view.accessHint;
    EXPECT_FALSE(rig.core.deviceReady);
    EXPECT_FALSE(rig.core.comPort.Connected());
    // A port that was never opened must not have carried a version query.
    EXPECT_EQ(rig.VersionQueries(0), 0);

    rig.Check();
    EXPECT_EQ(rig.view.statusText, "MERVIX-3G v3.30 on /dev/ttyACM0 - connected");
    EXPECT_EQ(rig.view.accessHint, "");
}

TEST(PortAccess, PortHeldByAnotherProgramIsRetriedEveryCheckWithoutAHint) {
    MonitorRig rig;
    ASSERT_TRUE(rig.started) << rig.sim.Error();
    // Held by pointer so that the port can be released in the middle of the test.
    auto other = std::make_unique<ComPort>();
    other->SetPort("/dev/ttyACM0");
    ASSERT_NO_THROW(other->Open());

    // The second round shows that a failed open neither drops the port nor turns into a connection
    // while the other holder remains.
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
    // The single query belongs to the check that connected; the two failed ones sent none.
    EXPECT_EQ(rig.VersionQueries(1), 1);
}

// The way out of a refused port depends on how the updater was installed:
// with the package's device rule a replug applies it; without it, where the
// rule goes and the group that also gives access.
TEST(PortAccess, TheHintFitsHowTheUpdaterWasInstalled) {
    struct Case {
        const char* name;
        const char* ruleDirectory;  // under the system root; nullptr: no rule
        const char* says;
        const char* saysNot;
    };
    const Case cases[] = {
        {"from the package", "/usr/lib/udev/rules.d", "unplug the device and plug it back in",
         "dialout"},
        {"rule copied by hand", "/etc/udev/rules.d", "unplug the device and plug it back in",
         "dialout"},
        {"without the rule", nullptr, "to /etc/udev/rules.d/", "is installed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path root =
            std::filesystem::temp_directory_path() / ("mervix-hint-" + std::to_string(getpid()));
        // The cases share one directory name, so a rule file left by an earlier case or run would
        // falsify the case without a rule.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        if (c.ruleDirectory != nullptr) {
            // Joined as text on purpose: the rule directory is absolute, and the path operator "/"
            // would discard the root and point into the real system.
            const std::filesystem::path directory = root.string() + c.ruleDirectory;
            std::filesystem::create_directories(directory);
            std::ofstream(directory / "70-mervix.rules") << "# the device rule\n";
        }
        setenv("MERVIX_SYSROOT", root.c_str(), 1);
        const std::string hint = PortAccessHint("/dev/ttyACM0");
        unsetenv("MERVIX_SYSROOT");
        std::filesystem::remove_all(root);
        EXPECT_NE(hint.find("No permission to open /dev/ttyACM0"), std::string::npos) << hint;
        EXPECT_NE(hint.find(c.says), std::string::npos) << hint;
        EXPECT_EQ(hint.find(c.saysNot), std::string::npos) << hint;
        EXPECT_EQ(hint.find("README"), std::string::npos) << hint;
    }
}

}  // namespace
