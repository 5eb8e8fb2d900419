// What the simulated device starts after a reset, a replug or a double press of its reset
// button: its application only when the application's reset vector (flash word 0x2004) is
// programmed, else its bootloader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SimDevice.h"
#include "SimPortClient.h"
#include "SimTreeView.h"

namespace {

// A block whose first words are a plausible vector table (stack pointer, reset handler).
std::string VectorBlock() {
    std::string block(256, '\x11');
    // The length 8 has to be given, since the first byte is NUL and a string built from the bare
    // literal would be empty.
    block.replace(0, 8, std::string("\x00\x40\x00\x20\x19\xBD\x00\x00", 8));
    return block;
}

// Loads the block into RAM at 0x20002400 with S, names that RAM address as the source with the
// first Y, then gives the flash address and length with the second. The && chain stops at the
// first step that fails, so a missing acknowledgement is never followed by the flash write. For
// 256 bytes the length reads "00000100".
bool CopyBlock(SimPortClient& port, const std::string& address, const std::string& block) {
    char length[9];
    std::snprintf(length, sizeof length, "%08X", static_cast<unsigned>(block.size()));
    return port.Write(std::string("S20002400,") + length + "#") && port.Write(block) &&
           port.Exchange("Y20002400,0#", 3) == "Y\n\r" &&
           port.Exchange("Y" + address + "," + length + "#", 3) == "Y\n\r";
}

enum class Return { ResetCommand, Replug, DoubleReset };

struct BootCase {
    const char* name;
    SimStart start;
    bool erase;                          // "X00002000#" before anything is written
    std::vector<std::string> addresses;  // blocks then written, in this order
    Return how;
    SimState expected;
};

class SimBootModeTest : public ::testing::TestWithParam<BootCase> {};

TEST_P(SimBootModeTest, ComesBackAsTheFlashDecides) {
    const BootCase& c = GetParam();
    SimOptions options;
    options.deviceStarts[0] = c.start;
    SimDevice sim(options);
    SimPortClient port;
    ASSERT_TRUE(StartAndOpenFirstPort(sim, port));
    // Noted before the device leaves, because it comes back under the same name, ttyACM0. Only a
    // changed device number proves that it really enumerated again.
    const std::string devnum = ViewTty(sim.Root(), "ttyACM0").devnum;
    if (c.erase) {
        ASSERT_EQ(port.Exchange("X00002000#", 3), "X\n\r");
    }
    for (const std::string& address : c.addresses)
        ASSERT_TRUE(CopyBlock(port, address, VectorBlock()));

    switch (c.how) {
        case Return::ResetCommand:
            // A plain write without waiting for a reply: this sets the reset request in the
            // Cortex-M reset control register, and the device goes away.
            ASSERT_TRUE(port.Write("WE000ED0C,05FA0004#"));
            break;
        case Return::Replug:
            ASSERT_TRUE(sim.Replug());
            break;
        case Return::DoubleReset:
            ASSERT_TRUE(sim.PressResetTwice());
            break;
    }
    // The reset command returns as soon as its bytes are written. Waiting for the hang-up first
    // keeps the checks below from looking at the device as it was before the reset.
    EXPECT_TRUE(port.WaitHangUp());
    ASSERT_TRUE(sim.WaitReady());
    EXPECT_EQ(sim.State(), c.expected);
    const TtyView view = ViewTty(sim.Root(), "ttyACM0");
    EXPECT_NE(view.devnum, devnum) << "the device enumerated again";
    EXPECT_EQ(view.productId, c.expected == SimState::Application ? "804d\n" : "004d\n");
}

// Without an erase the flash still holds an application, so even a device started in its
// bootloader comes back in the application. After an erase it depends on the blocks: each is 256
// bytes, so one at 0x3000 leaves word 0x2004 erased, while one at 0x2000 fills it. A double press
// leads to the bootloader whatever the flash holds.
const BootCase BootCases[] = {
    {"ProgrammedFlashResetsIntoTheApplication",
     SimStart::Bootloader,
     false,
     {},
     Return::ResetCommand,
     SimState::Application},
    {"ProgrammedFlashReplugsIntoTheApplication",
     SimStart::Bootloader,
     false,
     {},
     Return::Replug,
     SimState::Application},
    {"ErasedFlashResetsIntoTheBootloader",
     SimStart::Bootloader,
     true,
     {},
     Return::ResetCommand,
     SimState::Bootloader},
    {"ErasedFlashReplugsIntoTheBootloader",
     SimStart::Bootloader,
     true,
     {},
     Return::Replug,
     SimState::Bootloader},
    {"ImageWithoutItsVectorTableStaysInTheBootloader",
     SimStart::Bootloader,
     true,
     {"00003000", "00004000"},
     Return::ResetCommand,
     SimState::Bootloader},
    {"VectorTableWrittenLastStartsTheApplication",
     SimStart::Bootloader,
     true,
     {"00003000", "00002000"},
     Return::ResetCommand,
     SimState::Application},
    {"ErasedAtStartStaysInTheBootloader",
     SimStart::Erased,
     false,
     {},
     Return::Replug,
     SimState::Bootloader},
    {"DoublePressFromTheApplication",
     SimStart::Application,
     false,
     {},
     Return::DoubleReset,
     SimState::Bootloader},
    {"DoublePressInTheBootloaderWithErasedFlash",
     SimStart::Bootloader,
     true,
     {},
     Return::DoubleReset,
     SimState::Bootloader},
};

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, SimBootModeTest, ::testing::ValuesIn(BootCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SimDoublePressTest, KeepsTheApplicationForTheNextReset) {
    SimOptions options;
    options.version = "3.21";
    SimDevice sim(options);
    ASSERT_TRUE(sim.Start()) << sim.Error();
    ASSERT_TRUE(sim.PressResetTwice());
    ASSERT_TRUE(sim.WaitState(SimState::Bootloader));

    SimPortClient port;
    ASSERT_TRUE(port.Open(sim.Root() + "/dev/ttyACM0"));
    ASSERT_TRUE(port.Write("WE000ED0C,05FA0004#"));
    // Nothing was erased or written in between, so the same version must answer after an ordinary
    // reset.
    EXPECT_TRUE(sim.WaitVersion("3.21"));
}

TEST(SimDoublePressTest, AnUnpluggedDeviceIgnoresTheButton) {
    SimDevice sim;
    ASSERT_TRUE(sim.Start()) << sim.Error();
    ASSERT_TRUE(sim.Unplug());
    EXPECT_FALSE(sim.PressResetTwice());
    // This wait is meant to run out; the short limit keeps the test quick.
    EXPECT_FALSE(sim.WaitReady(0, 1000));
    ASSERT_TRUE(sim.Plug());
    // The state is read straight after Plug, so the test relies on Plug returning only once the
    // device is back.
    EXPECT_EQ(sim.State(), SimState::Application);
}

}  // namespace
