// Several simulated devices on one hub: each on its own USB port path, each re-enumerating on
// its own, with tty names handed out as the kernel does.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "SimDevice.h"
#include "SimPortClient.h"
#include "SimTreeView.h"

namespace {

TEST(SimSeveralDevicesTest, EachDeviceOnItsOwnHubPort) {
    SimOptions options;
    options.devices = 3;
    SimDevice sim(options);
    ASSERT_TRUE(sim.Start()) << sim.Error();
    // 09 is the USB class code for a hub; the devices hang below this node.
    EXPECT_EQ(ReadText(sim.Root() + "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1/bDeviceClass"),
              "09\n");
    for (int device = 0; device < 3; ++device) {
        // Devices count from 0 and hub ports from 1, so device 2 sits at 1-1.3 and is ttyACM2 at
        // first.
        const std::string path = "1-1." + std::to_string(device + 1);
        const std::string tty = "ttyACM" + std::to_string(device);
        EXPECT_EQ(sim.UsbPath(device), path);
        EXPECT_EQ(sim.PortName(device), "/dev/" + tty);
        const TtyView view = ViewTty(sim.Root(), tty);
        ASSERT_TRUE(view.present) << tty;
        EXPECT_EQ(view.usbPath, path);
        // devpath is the port chain without the bus number: "1-1.2" gives "1.2".
        EXPECT_EQ(view.devpath, path.substr(2) + "\n");
        EXPECT_EQ(view.deviceLink, "../../../" + path + ":1.0");
    }
    EXPECT_EQ(sim.UsbPath(3), "") << "no such device";
}

TEST(SimSeveralDevicesTest, FreedTtyNamesGoToTheNextDeviceLowestFirst) {
    SimOptions options;
    options.devices = 4;
    SimDevice sim(options);
    ASSERT_TRUE(sim.Start()) << sim.Error();
    // This frees ttyACM1 and ttyACM2. Device 2 is plugged first and takes the lower name, leaving
    // ttyACM2 to device 1, so the two end up with swapped names while their USB paths stay.
    ASSERT_TRUE(sim.Unplug(1));
    ASSERT_TRUE(sim.Unplug(2));
    ASSERT_TRUE(sim.Plug(2));
    ASSERT_TRUE(sim.Plug(1));

    struct Expected {
        int device;
        const char* tty;
        const char* usbPath;
    };
    for (const Expected& e : {Expected{0, "ttyACM0", "1-1.1"}, Expected{1, "ttyACM2", "1-1.2"},
                              Expected{2, "ttyACM1", "1-1.3"}, Expected{3, "ttyACM3", "1-1.4"}}) {
        EXPECT_EQ(sim.PortName(e.device), std::string("/dev/") + e.tty) << "device " << e.device;
        EXPECT_EQ(sim.UsbPath(e.device), e.usbPath);
        EXPECT_EQ(ViewTty(sim.Root(), e.tty).usbPath, e.usbPath) << e.tty;
    }
}

TEST(SimSeveralDevicesTest, RestartsAreIndependentAndTheNameFollowsTheOrderOfArrival) {
    SimOptions options;
    options.devices = 3;
    // The delay keeps device 0 away long enough for the replug of device 2 to finish before it
    // returns. With a short one, device 0 could take its old name back and the expectations below
    // would not hold.
    options.reenumerationDelayMs = 1500;
    SimDevice sim(options);
    ASSERT_TRUE(sim.Start()) << sim.Error();
    SimPortClient first;
    ASSERT_TRUE(first.Open(sim.Root() + "/dev/ttyACM0"));
    EXPECT_EQ(first.Exchange("rst boot 3000;", 23), "rst boot 3000;Success!\r");
    EXPECT_TRUE(first.WaitHangUp());
    // While device 0 is away, device 2 is replugged and takes the name device 0 gave up.
    ASSERT_TRUE(sim.Replug(2));
    EXPECT_EQ(sim.PortName(2), "/dev/ttyACM0");
    // On its return device 0 finds ttyACM0 held by device 2 and ttyACM1 by device 1, and so gets
    // ttyACM2, the name device 2 had before its replug.
    ASSERT_TRUE(sim.WaitState(SimState::Bootloader, 0));
    EXPECT_EQ(sim.PortName(0), "/dev/ttyACM2");
    EXPECT_EQ(ViewTty(sim.Root(), "ttyACM2").usbPath, "1-1.1");
    EXPECT_EQ(ViewTty(sim.Root(), "ttyACM2").productId, "004d\n");
    // The two others stay in the application: a restart command reaches only the device behind the
    // port it was written to.
    EXPECT_EQ(sim.State(1), SimState::Application);
    EXPECT_EQ(sim.State(2), SimState::Application);
    EXPECT_EQ(sim.PortName(1), "/dev/ttyACM1");
}

TEST(SimSeveralDevicesTest, VersionAndStartChosenPerDevice) {
    SimOptions options;
    options.devices = 4;
    options.version = "3.30";
    // Entries are keyed by device index, and a device without one falls back to the common version
    // and the application start. Device 0 thus runs 3.30, and device 3 has only its start changed.
    options.deviceVersions = {{1, "3.10"}, {2, "2.05"}};
    options.deviceStarts = {{2, SimStart::Bootloader}, {3, SimStart::Erased}};
    SimDevice sim(options);
    ASSERT_TRUE(sim.Start()) << sim.Error();
    struct Expected {
        SimState state;
        const char* version;
    };
    // The vector's index is the device number. An erased device also comes up in the bootloader,
    // as it has no application to run.
    const std::vector<Expected> expected = {{SimState::Application, "3.30"},
                                            {SimState::Application, "3.10"},
                                            {SimState::Bootloader, "2.05"},
                                            {SimState::Bootloader, "3.30"}};
    for (int device = 0; device < 4; ++device) {
        EXPECT_EQ(sim.State(device), expected[device].state) << "device " << device;
        EXPECT_EQ(sim.Version(device), expected[device].version) << "device " << device;
    }
    const std::vector<std::uint8_t> erased = sim.Flash(3);
    ASSERT_EQ(erased.size(), 256u * 1024u);
    // All bytes from 0x2000 up to the end must be erased, 262144 - 8192 = 253952 of them. The
    // region below is left out of the count.
    EXPECT_EQ(std::count(erased.begin() + 0x2000, erased.end(), 0xFF), 256 * 1024 - 0x2000);
    const std::vector<std::uint8_t> kept = sim.Flash(2);
    ASSERT_EQ(kept.size(), 256u * 1024u);
    EXPECT_NE(kept[0x2004], 0xFF) << "the application stays in flash";

    // Starting in the bootloader is a choice for the first start only: device 2 still has its
    // application in flash, so it runs that after the replug.
    ASSERT_TRUE(sim.Replug(2));
    EXPECT_EQ(sim.State(2), SimState::Application);
    // The new device gets the next index, 4, and with it the fifth hub port.
    EXPECT_EQ(sim.AddDevice(SimStart::Erased), 4);
    EXPECT_EQ(sim.State(4), SimState::Bootloader);
    EXPECT_EQ(sim.UsbPath(4), "1-1.5");
}

// The events file names every arrival and departure with the port's USB path and mode.
TEST(SimSeveralDevicesTest, PlugEventsFollowTheDevices) {
    SimOptions options;
    options.devices = 2;
    SimDevice sim(options);
    ASSERT_TRUE(sim.Start()) << sim.Error();
    SimPortClient port;
    ASSERT_TRUE(port.Open(sim.Root() + "/dev/ttyACM1"));
    EXPECT_EQ(port.Exchange("rst boot 3000;", 23), "rst boot 3000;Success!\r");
    // Waiting for device 1 to be back fixes the order of the events; unplugging device 0 earlier
    // could put its departure between the two events of the restart.
    ASSERT_TRUE(sim.WaitState(SimState::Bootloader, 1));
    ASSERT_TRUE(sim.Unplug(0));

    std::ifstream in(sim.EventsPath());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const std::string root = sim.Root();
    // Builds only the middle part of a record, from the device number to the link, so that the
    // lines are searched for it and fields outside that stretch do not matter. The order of the
    // fields must match the writer's.
    auto event = [&root](int device, const char* kind, const char* mode, const char* usb,
                         const char* tty) {
        return std::string("\"dev\":") + std::to_string(device) + ",\"event\":\"" + kind +
               "\",\"mode\":\"" + mode + "\",\"usb\":\"" + usb + "\",\"tty\":\"" + tty +
               "\",\"link\":\"" + root + "/dev/" + tty + "\"";
    };
    // A departure carries the mode the device was in when it left: device 1 goes as "app" and
    // returns as "bootloader", on the same USB path and here under the same tty name.
    const std::vector<std::string> expected = {
        event(0, "plug", "app", "1-1.1", "ttyACM0"),
        event(1, "plug", "app", "1-1.2", "ttyACM1"),
        event(1, "unplug", "app", "1-1.2", "ttyACM1"),
        event(1, "plug", "bootloader", "1-1.2", "ttyACM1"),
        event(0, "unplug", "app", "1-1.1", "ttyACM0"),
    };
    // Has to be an assertion that stops the test, because the loop and the last check index into
    // lines.
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << lines[i];
    EXPECT_NE(lines[3].find("\"vid\":\"2341\",\"pid\":\"004d\",\"product\":\"MERVIX Bootloader\""),
              std::string::npos)
        << lines[3];
}

}  // namespace
