// The simulated device's presence in the generated sysfs tree, across its restarts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "SimDevice.h"
#include "SimPortClient.h"
#include "SimTreeView.h"

namespace fs = std::filesystem;

namespace {

// Fills the image with a repeating pattern, then lays eight fixed bytes at its start and the
// version marker at 0x200. The size must be at least 0x200, or the second replace throws; an image
// too short to hold the whole marker would grow.
std::string ImageWithVersion(const std::string& version, std::size_t size) {
    std::string image(size, '\0');
    for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<char>((i * 13) & 0xFF);
    // The length is given because the bytes include NULs, at which a plain literal would be cut
    // off.
    const std::string vectors("\x00\x40\x00\x20\x19\xBD\x00\x00", 8);
    image.replace(0, vectors.size(), vectors);
    const std::string marker = "MERVIX-FW " + version;
    image.replace(0x200, marker.size(), marker);
    return image;
}

// Eight upper-case digits, zero-padded, as the expected commands have them: 4096 becomes
// "00001000". The ninth byte of the buffer is for the terminating NUL.
std::string Hex8(std::size_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
    return text;
}

TEST(SimPresenceTest, ApplicationBootloaderApplicationCycleInTheTree) {
    SimDevice sim;
    ASSERT_TRUE(sim.Start()) << sim.Error();
    const std::string root = sim.Root();

    const TtyView application = ViewTty(root, "ttyACM0");
    ASSERT_TRUE(application.present);
    EXPECT_EQ(application.vendorId, "2341\n");
    EXPECT_EQ(application.productId, "804d\n");
    EXPECT_EQ(application.product, "LOSKAR MERVIX\n");
    EXPECT_EQ(application.dev, "166:0\n");
    EXPECT_EQ(application.deviceLink, "../../../1-1.1:1.0");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the number of the pseudo-terminal varies from run to run.
    EXPECT_EQ(application.devLink.rfind("/dev/pts/", 0), 0u) << application.devLink;
    EXPECT_EQ(sim.PortName(), "/dev/ttyACM0");
    EXPECT_EQ(sim.Version(), "3.30");

    SimPortClient port;
    ASSERT_TRUE(port.Open(root + "/dev/ttyACM0"));
    EXPECT_EQ(port.Exchange("ver;", 18), "ver;SW 3.30, HW 1\r");
    EXPECT_EQ(port.Exchange("rst boot 3000;", 23), "rst boot 3000;Success!\r");
    // The open descriptor belongs to the port that is going away. The hang-up is awaited first,
    // and the port is opened anew by path further down.
    EXPECT_TRUE(port.WaitHangUp());
    ASSERT_TRUE(sim.WaitState(SimState::Bootloader));

    const TtyView bootloader = ViewTty(root, "ttyACM0");
    ASSERT_TRUE(bootloader.present);
    EXPECT_EQ(bootloader.vendorId, "2341\n");
    EXPECT_EQ(bootloader.productId, "004d\n");
    EXPECT_EQ(bootloader.product, "MERVIX Bootloader\n");
    // The tty name is the same in both modes, so the changed device number is what shows that the
    // device left the bus and was enumerated again.
    EXPECT_NE(bootloader.devnum, application.devnum);

    // 5000 bytes make one full block of 4096 and a rest of 904, so the loop covers a short last
    // block too.
    const std::string image = ImageWithVersion("3.33", 5000);
    ASSERT_TRUE(port.Open(root + "/dev/ttyACM0"));
    EXPECT_EQ(port.Exchange("X00002000#", 3), "X\n\r");
    for (std::size_t offset = 0; offset < image.size(); offset += 4096) {
        const std::string block = image.substr(offset, 4096);
        // S announces the address and length, and exactly that many raw bytes must follow. It has
        // no reply to read, so the first answer in each round comes from the Y command.
        ASSERT_TRUE(port.Write("S20002400," + Hex8(block.size()) + "#"));
        ASSERT_TRUE(port.Write(block));
        // The first Y gives the buffer address with length zero, the second the flash address and
        // length of the block. In the second round that is 0x2000 + 4096 = 0x3000 and 904 = 0x388.
        EXPECT_EQ(port.Exchange("Y20002400,0#", 3), "Y\n\r");
        EXPECT_EQ(port.Exchange("Y" + Hex8(0x2000 + offset) + "," + Hex8(block.size()) + "#", 3),
                  "Y\n\r");
    }
    // The device restarts on this command and the port hangs up, so no reply is awaited.
    ASSERT_TRUE(port.Write("WE000ED0C,05FA0004#"));
    EXPECT_TRUE(port.WaitHangUp());
    ASSERT_TRUE(sim.WaitVersion("3.33"));

    const TtyView returned = ViewTty(root, "ttyACM0");
    ASSERT_TRUE(returned.present);
    EXPECT_EQ(returned.productId, "804d\n");
    // Compared with both earlier numbers, so a return under a number already used in this run
    // would be noticed.
    EXPECT_NE(returned.devnum, bootloader.devnum);
    EXPECT_NE(returned.devnum, application.devnum);
    ASSERT_TRUE(port.Open(root + "/dev/ttyACM0"));
    EXPECT_EQ(port.Exchange("ver;", 18), "ver;SW 3.33, HW 1\r");

    // The record of the whole session in order, across both restarts and three openings of the
    // port. Only commands appear here; the raw block bytes after each S do not.
    const std::vector<std::string> expectedCommands = {"ver;",
                                                       "rst boot 3000;",
                                                       "X00002000#",
                                                       "S20002400,00001000#",
                                                       "Y20002400,0#",
                                                       "Y00002000,00001000#",
                                                       "S20002400,00000388#",
                                                       "Y20002400,0#",
                                                       "Y00003000,00000388#",
                                                       "WE000ED0C,05FA0004#",
                                                       "ver;"};
    EXPECT_EQ(sim.ReceivedCommands(), expectedCommands);

    ASSERT_TRUE(sim.Stop()) << sim.Error();
    // The flash is fetched after the simulator has stopped, so it is the state the whole session
    // left behind.
    const std::vector<std::uint8_t> flash = sim.FinalFlash();
    ASSERT_EQ(flash.size(), 256u * 1024u);
    // The image starts at 0x2000 in flash. The cast is needed because char may be signed: 0xBD
    // would be negative and never equal the unsigned byte.
    EXPECT_TRUE(
        std::equal(image.begin(), image.end(), flash.begin() + 0x2000,
                   [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
    // The byte right after the image must still be erased, which shows that the short last block
    // was not written beyond its length.
    EXPECT_EQ(flash[0x2000 + image.size()], 0xFF);
}

TEST(SimPresenceTest, UnplugRemovesEverythingAndHangsUp) {
    SimDevice sim;
    SimPortClient port;
    ASSERT_TRUE(StartAndOpenFirstPort(sim, port));

    ASSERT_TRUE(sim.Unplug());
    EXPECT_TRUE(port.WaitHangUp());
    EXPECT_EQ(sim.State(), SimState::Absent);
    // symlink_status looks at the link itself. Plain exists would follow it and report a dangling
    // link as absent, hiding an entry that was left behind.
    EXPECT_FALSE(fs::exists(fs::symlink_status(sim.Root() + "/sys/class/tty/ttyACM0")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(sim.Root() + "/dev/ttyACM0")));
    EXPECT_FALSE(fs::exists(sim.Root() + "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.1"));
    EXPECT_TRUE(fs::exists(sim.Root() + "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1/idVendor"))
        << "the hub stays";

    ASSERT_TRUE(sim.Plug());
    EXPECT_EQ(sim.State(), SimState::Application);
    EXPECT_TRUE(ViewTty(sim.Root(), "ttyACM0").present);
}

TEST(SimPresenceTest, PortsTakeTheLowestFreeNumber) {
    SimDevice sim;
    ASSERT_TRUE(sim.Start()) << sim.Error();

    const int second = sim.AddDevice();
    ASSERT_EQ(second, 1);
    EXPECT_EQ(sim.PortName(second), "/dev/ttyACM1");
    // Adapter ports are numbered apart from the ttyACM ones, so the first is ttyUSB0 although two
    // devices are present. The other foreign port shares the ttyACM numbers and gets 2, as 0 and 1
    // are taken.
    const std::string adapter = sim.AddForeignPort(true);
    EXPECT_EQ(adapter, "ttyUSB0");
    const std::string otherAcm = sim.AddForeignPort(false);
    EXPECT_EQ(otherAcm, "ttyACM2");

    const TtyView adapterView = ViewTty(sim.Root(), adapter);
    ASSERT_TRUE(adapterView.present);
    EXPECT_EQ(adapterView.deviceLink, "../../../ttyUSB0");
    EXPECT_EQ(adapterView.dev, "188:0\n");
    EXPECT_NE(ViewTty(sim.Root(), otherAcm).vendorId, "2341\n");

    ASSERT_TRUE(sim.Unplug(0));
    ASSERT_TRUE(sim.RemoveForeignPort(otherAcm));
    EXPECT_FALSE(ViewTty(sim.Root(), otherAcm).present);
    // Both ttyACM0 and ttyACM2 are free at this point, so the result shows that the lowest is
    // chosen and not the one freed last.
    ASSERT_TRUE(sim.Plug(0));
    EXPECT_EQ(sim.PortName(0), "/dev/ttyACM0");
    ASSERT_TRUE(sim.RemoveDevice(second));
    EXPECT_EQ(sim.State(second), SimState::Absent);
    // Unlike an unplugged device, a removed one cannot be plugged in again.
    EXPECT_FALSE(sim.Plug(second));
}

TEST(SimPresenceTest, BootloaderPortUnopenableForAWhile) {
    SimOptions options;
    options.faults = {"boot-unopenable=3000"};
    SimDevice sim(options);
    SimPortClient port;
    ASSERT_TRUE(StartAndOpenFirstPort(sim, port));
    EXPECT_EQ(port.Exchange("rst boot 3000;", 23), "rst boot 3000;Success!\r");
    ASSERT_TRUE(sim.WaitState(SimState::Bootloader));

    // The tree already shows the port while opening it fails, so presence alone does not mean that
    // the port can be used.
    EXPECT_TRUE(ViewTty(sim.Root(), "ttyACM0").present);
    EXPECT_FALSE(port.Open(sim.Root() + "/dev/ttyACM0"));
    bool opened = false;
    // Up to 200 tries with 50 ms between them bound the wait at about ten seconds.
    for (int attempt = 0; attempt < 200 && !opened; ++attempt) {
        opened = port.Open(sim.Root() + "/dev/ttyACM0");
        if (!opened) usleep(50 * 1000);
    }
    EXPECT_TRUE(opened);
}

TEST(SimReturnFaultTest, NoBootloaderBringsTheApplicationBack) {
    SimOptions options;
    options.faults = {"no-bootloader"};
    SimDevice sim(options);
    ASSERT_TRUE(sim.Start()) << sim.Error();
    // Kept from before the restart: the device comes back in the same mode and under the same
    // name, so only a new device number proves that it was away.
    const std::string devnum = ViewTty(sim.Root(), "ttyACM0").devnum;
    SimPortClient port;
    ASSERT_TRUE(port.Open(sim.Root() + "/dev/ttyACM0"));
    EXPECT_EQ(port.Exchange("rst boot 3000;", 23), "rst boot 3000;Success!\r");
    // The state is Application before the restart as well, so without this wait the next check
    // could be met by the device that has not yet left.
    EXPECT_TRUE(port.WaitHangUp());
    ASSERT_TRUE(sim.WaitState(SimState::Application));
    EXPECT_NE(ViewTty(sim.Root(), "ttyACM0").devnum, devnum);
    EXPECT_EQ(ViewTty(sim.Root(), "ttyACM0").productId, "804d\n");
}

TEST(SimReturnFaultTest, NoApplicationReturnKeepsTheDeviceAway) {
    SimOptions options;
    options.startInBootloader = true;
    options.faults = {"no-app-return"};
    SimDevice sim(options);
    SimPortClient port;
    ASSERT_TRUE(StartAndOpenFirstPort(sim, port));
    ASSERT_TRUE(port.Write("WE000ED0C,05FA0004#"));
    EXPECT_TRUE(port.WaitHangUp());
    // An absence can only be checked for a limited time; four times the usual re-enumeration delay
    // leaves ample room for a device that would return.
    EXPECT_FALSE(sim.WaitReady(0, 4 * options.reenumerationDelayMs));
}

TEST(SimReturnFaultTest, HangUpInABlockReturnsToTheBootloader) {
    SimOptions options;
    options.startInBootloader = true;
    // The number counts blocks from zero: with 1, block 0 goes through and is acknowledged, and
    // the hang-up falls into the next one.
    options.faults = {"hangup-block=1"};
    SimDevice sim(options);
    SimPortClient port;
    ASSERT_TRUE(StartAndOpenFirstPort(sim, port));
    // This erases the application, which is why the device comes back as a bootloader and not as
    // an application after the hang-up.
    ASSERT_EQ(port.Exchange("X00002000#", 3), "X\n\r");
    for (int block = 0; block < 2; ++block) {
        // The second block's write may already meet the hang-up.
        const bool written =
            port.Write("S20002400,00001000#") && port.Write(std::string(4096, '\x5A'));
        if (block == 0) {
            ASSERT_TRUE(written);
            EXPECT_EQ(port.Exchange("Y20002400,0#", 3), "Y\n\r");
        }
    }
    EXPECT_TRUE(port.WaitHangUp());
    ASSERT_TRUE(sim.WaitState(SimState::Bootloader)) << "the erased flash holds no application";
    // The record must hold a received data entry of 2048 bytes, half of the 4096 announced, so the
    // hang-up came inside the block and not at its edge.
    const std::vector<SimRecordEntry> record = sim.Record();
    EXPECT_TRUE(std::any_of(record.begin(), record.end(), [](const SimRecordEntry& entry) {
        return entry.direction == "rx" && entry.isData && entry.byteCount == 2048;
    }));
}

TEST(SimPresenceTest, SeveralDevicesAtStart) {
    SimOptions options;
    options.devices = 2;
    SimDevice sim(options);
    ASSERT_TRUE(sim.Start()) << sim.Error();
    EXPECT_EQ(sim.PortName(0), "/dev/ttyACM0");
    EXPECT_EQ(sim.PortName(1), "/dev/ttyACM1");
    EXPECT_NE(ViewTty(sim.Root(), "ttyACM0").devnum, ViewTty(sim.Root(), "ttyACM1").devnum);
}

}  // namespace
