// The lookups through the Linux registry, on generated sysfs trees.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "SearchResult.h"
#include "SysfsTree.h"
#include "discovery/DeviceLookup.h"
#include "discovery/SharedScanRegistry.h"
#include "discovery/SysfsDeviceRegistry.h"

namespace {

using UsbDevice = SysfsTree::UsbDevice;

// Vendor, product and description keep the defaults of UsbDevice, which are the application's
// identity. Port "7" with device number 5 shows up in the results as port path "1-7" and bus
// device "1-5".
UsbDevice AppDevice(const std::string& port, int devnum) {
    UsbDevice device;
    device.port = port;
    device.devnum = devnum;
    return device;
}

// Differs from the application in product ID and description only; the vendor stays the same, so a
// lookup cannot tell the two modes apart by vendor.
UsbDevice BootloaderDevice(const std::string& port, int devnum) {
    UsbDevice device = AppDevice(port, devnum);
    device.idProduct = "004d";
    device.product = "MERVIX Bootloader";
    return device;
}

// A USB serial adapter of another make: it belongs in the port list but must not be found in
// either mode.
UsbDevice OtherDevice(const std::string& port, int devnum) {
    UsbDevice device = AppDevice(port, devnum);
    device.idVendor = "0403";
    device.idProduct = "6001";
    device.product = "FT232R USB UART";
    return device;
}

// The members build on one another in the order declared: the registry takes the tree's root and
// the lookup takes the registry, so they must not be reordered. Each test gets a fresh fixture,
// but within a test the lookup remembers the port list of the last check. Application() runs such
// a check too, and so uses up a pending list change.
class SysfsLookup : public ::testing::Test {
  protected:
    SysfsTree tree;
    SysfsDeviceRegistry registry{tree.Root()};
    DeviceLookup lookup{registry};

    // The application's and the bootloader's search, each as one text.
    std::string Application() { return SearchResult(lookup.CheckDevice().search); }
    std::string Bootloader() { return SearchResult(lookup.FindDevice(DeviceMode::Bootloader)); }
};

// The ports are added out of order, and 10 before 9, to show that the signature is sorted by
// number. Each entry is the port name, then "@" and the bus device for a USB port, then "_":
// device number 9 on port "2" gives "/dev/ttyACM9@1-9_", so the part after "@" is not the port
// path.
TEST_F(SysfsLookup, FirstCallGivesSortedSignatureAndChange) {
    tree.AddUsbSerialDevice(OtherDevice("1", 10), "ttyACM10");
    tree.AddUsbSerialDevice(OtherDevice("2", 9), "ttyACM9");
    tree.AddUsbSerialDevice(AppDevice("3", 3), "ttyACM3");
    tree.AddPlatformTty("ttyS0", 4);  // an on-board UART: listed, no identity
    tree.AddVirtualTty("tty1");       // no device behind it: not a port

    DeviceCheck check = lookup.CheckDevice();
    EXPECT_TRUE(check.listChanged);
    EXPECT_EQ(lookup.PortListSignature(),
              "/dev/ttyS0_/dev/ttyACM3@1-3_/dev/ttyACM9@1-9_/dev/ttyACM10@1-10_");
    EXPECT_EQ(SearchResult(check.search), "/dev/ttyACM3");
    // Nothing changed in between, so the second check reports no change but still searches and
    // finds the device.
    check = lookup.CheckDevice();
    EXPECT_FALSE(check.listChanged);
    EXPECT_EQ(SearchResult(check.search), "/dev/ttyACM3");
}

// A lookup starts out with an empty signature, so a first check that finds no ports is not a
// change. An unreadable list has the same empty signature; only the search outcome tells the two
// apart.
TEST_F(SysfsLookup, NoPortsGiveEmptySignatureAndNoChange) {
    tree.AddVirtualTty("tty0");
    const DeviceCheck check = lookup.CheckDevice();
    EXPECT_FALSE(check.listChanged);
    EXPECT_EQ(lookup.PortListSignature(), "");
    EXPECT_EQ(SearchResult(check.search), "not found");

    // A root without sys/class/tty: the list cannot be read.
    SysfsDeviceRegistry empty("/nonexistent-mervix-root");
    DeviceLookup emptyLookup(empty);
    const DeviceCheck emptyCheck = emptyLookup.CheckDevice();
    EXPECT_FALSE(emptyCheck.listChanged);
    EXPECT_EQ(emptyLookup.PortListSignature(), "");
    EXPECT_EQ(SearchResult(emptyCheck.search), "unreadable");
    EXPECT_EQ(SearchResult(emptyLookup.FindDevice(DeviceMode::Bootloader)), "unreadable");
}

TEST_F(SysfsLookup, ApplicationAndBootloaderEachFoundOnlyByTheirLookup) {
    tree.AddUsbSerialDevice(AppDevice("7", 5), "ttyACM0");
    EXPECT_EQ(Application(), "/dev/ttyACM0");
    EXPECT_EQ(Bootloader(), "not found");

    // The application's device goes before the bootloader's comes, as on a real restart: both use
    // USB port "7".
    tree.RemoveUsbDevice(AppDevice("7", 5));
    tree.AddUsbSerialDevice(BootloaderDevice("7", 6), "ttyACM1");
    EXPECT_EQ(Application(), "not found");
    EXPECT_EQ(Bootloader(), "/dev/ttyACM1");
}

TEST_F(SysfsLookup, IdentityMatchingRules) {
    struct Case {
        const char* what;
        std::string idVendor;
        std::string idProduct;
        std::string productFile;  // exact file content
        bool matches;
    };
    // Hex IDs and the description are compared without regard to case, and one trailing newline is
    // dropped from the description. With two newlines one remains, so the text no longer matches;
    // blanks are not trimmed either.
    const Case cases[] = {
        {"exact", "2341", "804d", "LOSKAR MERVIX\n", true},
        {"description in other case", "2341", "804d", "loskar mervix\n", true},
        {"upper-case hex", "2341", "804D", "LOSKAR MERVIX\n", true},
        {"no trailing newline", "2341", "804d", "LOSKAR MERVIX", true},
        {"longer description", "2341", "804d", "LOSKAR MERVIX 2\n", false},
        {"trailing blank", "2341", "804d", "LOSKAR MERVIX \n", false},
        {"two newlines", "2341", "804d", "LOSKAR MERVIX\n\n", false},
        {"other description", "2341", "804d", "Arduino Zero\n", false},
        {"not UTF-8", "2341", "804d", "LOSKAR\xff\xfe MERVIX\n", false},
        {"empty description", "2341", "804d", "", false},
        {"other vendor", "2342", "804d", "LOSKAR MERVIX\n", false},
        {"bootloader product", "2341", "004d", "LOSKAR MERVIX\n", false},
        {"vendor not hex", "23G1", "804d", "LOSKAR MERVIX\n", false},
        {"empty vendor", "", "804d", "LOSKAR MERVIX\n", false},
    };
    for (const Case& c : cases) {
        // Each case has its own tree, registry and lookup, so no port or reading carries over from
        // the row before.
        SysfsTree caseTree;
        UsbDevice device = AppDevice("4", 8);
        device.idVendor = c.idVendor;
        device.idProduct = c.idProduct;
        caseTree.AddUsbSerialDevice(device, "ttyACM0");
        // Replaces the product file made with the device, so that the case decides its bytes down
        // to the trailing newline.
        caseTree.WriteFile(SysfsTree::UsbDevicePath(device) + "/product", c.productFile);
        SysfsDeviceRegistry caseRegistry(caseTree.Root());
        DeviceLookup caseLookup(caseRegistry);
        EXPECT_EQ(SearchResult(caseLookup.CheckDevice().search),
                  c.matches ? "/dev/ttyACM0" : "not found")
            << c.what;
        // No row may match as a bootloader, not even the one with the bootloader's product ID,
        // because its description is still the application's.
        EXPECT_EQ(SearchResult(caseLookup.FindDevice(DeviceMode::Bootloader)), "not found")
            << c.what;
    }
}

// Several devices conflict only within one mode: two applications do not hide the single
// bootloader. The second bootloader counts although its tty is a ttyUSB and not a ttyACM.
TEST_F(SysfsLookup, TwoDevicesOnTwoPortsConflict) {
    tree.AddUsbSerialDevice(AppDevice("1", 4), "ttyACM0");
    tree.AddUsbSerialDevice(AppDevice("2", 5), "ttyACM1");
    tree.AddUsbSerialDevice(BootloaderDevice("3", 6), "ttyACM2");
    EXPECT_EQ(Application(), "several");
    EXPECT_EQ(Bootloader(), "/dev/ttyACM2");

    tree.AddUsbSerialDevice(BootloaderDevice("4", 7), "ttyUSB0");
    EXPECT_EQ(Bootloader(), "several");
}

// Each entry is damaged in a different way, and none may match, stop the scan or make it hang. A
// good device added at the end must still be found among them.
TEST_F(SysfsLookup, BrokenEntriesAreSkipped) {
    tree.AddDanglingTty("ttyACM0");
    const UsbDevice noProduct = AppDevice("1", 3);
    tree.AddUsbSerialDevice(noProduct, "ttyACM1");
    tree.RemoveFile(SysfsTree::UsbDevicePath(noProduct) + "/product");
    const UsbDevice noVendor = AppDevice("2", 4);
    tree.AddUsbSerialDevice(noVendor, "ttyACM2");
    tree.RemoveFile(SysfsTree::UsbDevicePath(noVendor) + "/idVendor");
    const UsbDevice danglingDevice = AppDevice("3", 5);
    // Added without a tty, since the links for ttyACM3 are made by hand below: the class link
    // leads to a tty directory, but the device link in it leads nowhere.
    tree.AddUsbDevice(danglingDevice);
    tree.MakeSymlink("sys/class/tty/ttyACM3", "../../devices/virtual/tty/ttyACM3");
    tree.MakeSymlink("sys/devices/virtual/tty/ttyACM3/device", "../../../nowhere");
    const UsbDevice oversized = AppDevice("4", 6);
    tree.AddUsbSerialDevice(oversized, "ttyACM4");
    // The right description followed by 5000 blanks, 5014 bytes in all, must not pass for a match
    // on the strength of its beginning.
    tree.WriteFile(SysfsTree::UsbDevicePath(oversized) + "/product",
                   "LOSKAR MERVIX\n" + std::string(5000, ' '));
    const UsbDevice fifoProduct = AppDevice("5", 7);
    tree.AddUsbSerialDevice(fifoProduct, "ttyACM5");
    tree.RemoveFile(SysfsTree::UsbDevicePath(fifoProduct) + "/product");
    // mkfifo fails if the name is taken, so the regular file is removed first. Opening a FIFO for
    // reading normally blocks until a writer comes, and there is none here: a registry that simply
    // opened the file would hang this test.
    ASSERT_EQ(
        mkfifo((tree.Root() + "/" + SysfsTree::UsbDevicePath(fifoProduct) + "/product").c_str(),
               0600),
        0);
    const UsbDevice directoryProduct = AppDevice("6", 8);
    tree.AddUsbSerialDevice(directoryProduct, "ttyACM6");
    tree.RemoveFile(SysfsTree::UsbDevicePath(directoryProduct) + "/product");
    // Writing a file below "product" turns that name into a directory, which can be opened but not
    // read as text.
    tree.WriteFile(SysfsTree::UsbDevicePath(directoryProduct) + "/product/x", "");

    EXPECT_EQ(Application(), "not found");

    tree.AddUsbSerialDevice(AppDevice("9", 9), "ttyACM9");
    EXPECT_EQ(Application(), "/dev/ttyACM9");
    // The dangling links are no ports; the broken USB devices still are,
    // the one without idVendor as a tty outside USB.
    EXPECT_EQ(lookup.PortListSignature(),
              "/dev/ttyACM1@1-3_/dev/ttyACM2_/dev/ttyACM4@1-6_/dev/ttyACM5@1-7_"
              "/dev/ttyACM6@1-8_/dev/ttyACM9@1-9_");
}

// The second argument decides whether a platform tty is listed: with 0 it is left out, with 4 or
// with no value it is kept. Outside USB there is no bus device, so the signature has the name
// without "@".
TEST_F(SysfsLookup, LegacyAndNonUsbTtys) {
    tree.AddPlatformTty("ttyS0", 0);  // no UART behind it
    tree.AddPlatformTty("ttyS1", 4);
    tree.AddPlatformTty("ttyS2", std::nullopt);
    // Even with the device's description beside it, a tty outside USB never matches.
    tree.WriteFile("sys/devices/platform/serial8250/product", "LOSKAR MERVIX\n");
    tree.WriteFile("sys/devices/platform/serial8250/idProduct", "804d\n");

    const DeviceCheck check = lookup.CheckDevice();
    EXPECT_TRUE(check.listChanged);
    EXPECT_EQ(SearchResult(check.search), "not found");
    EXPECT_EQ(lookup.PortListSignature(), "/dev/ttyS1_/dev/ttyS2_");
}

// The tty name stays ttyACM0 throughout while the bus device goes from 1-5 to 1-6 to 1-7. A
// signature of names alone would miss both replacements, so the bus device in it is what makes
// listChanged true.
TEST_F(SysfsLookup, DeviceReplacedUnderSameNameChangesSignature) {
    tree.AddUsbSerialDevice(AppDevice("7", 5), "ttyACM0");
    EXPECT_TRUE(lookup.CheckDevice().listChanged);
    EXPECT_FALSE(lookup.CheckDevice().listChanged);

    tree.RemoveUsbDevice(AppDevice("7", 5));
    tree.AddUsbSerialDevice(BootloaderDevice("7", 6), "ttyACM0");
    DeviceCheck check = lookup.CheckDevice();
    EXPECT_TRUE(check.listChanged);
    EXPECT_EQ(SearchResult(check.search), "not found");
    EXPECT_EQ(Bootloader(), "/dev/ttyACM0");

    tree.RemoveUsbDevice(BootloaderDevice("7", 6));
    tree.AddUsbSerialDevice(AppDevice("7", 7), "ttyACM0");
    check = lookup.CheckDevice();
    EXPECT_TRUE(check.listChanged);
    EXPECT_EQ(SearchResult(check.search), "/dev/ttyACM0");
    EXPECT_EQ(lookup.PortListSignature(), "/dev/ttyACM0@1-7_");
}

// A registry keeps what it read of a USB port while the port's class link
// leads to the same tty and its device keeps its device number (the kernel
// changes neither the link nor the attributes of an enumerated device); any
// other change has the port read again.
TEST(SysfsRegistryReading, APortIsReadAgainWhenItsDeviceMayHaveChanged) {
    const UsbDevice app = AppDevice("7", 5);
    const std::string appDir = SysfsTree::UsbDevicePath(app);
    // One change made to the tree after the port has been read once, with what the next listing
    // must then show. The old reading may be used only in the first row, where the device is still
    // reported as the application.
    struct Case {
        const char* what;
        std::function<void(SysfsTree&)> change;
        DeviceMode foundAs;  // the one device, after the change
        const char* portPath;
        const char* busDevice;
    };
    // Rewrites the identity in place and leaves the device number alone, so on its own it is a
    // change the registry does not notice.
    const auto asBootloader = [appDir](SysfsTree& tree) {
        tree.WriteFile(appDir + "/idProduct", "004d\n");
        tree.WriteFile(appDir + "/product", "MERVIX Bootloader\n");
    };
    const Case cases[] = {
        {"attributes rewritten, device number kept", asBootloader, DeviceMode::Application, "1-7",
         "1-5"},
        {"attributes rewritten under a new device number",
         [&](SysfsTree& tree) {
             asBootloader(tree);
             // The number goes from 5 to 6, which makes the registry drop its reading and see the
             // bootloader's identity.
             tree.WriteFile(appDir + "/devnum", "6\n");
         },
         DeviceMode::Bootloader, "1-7", "1-6"},
        {"device number no longer readable",
         [&](SysfsTree& tree) {
             asBootloader(tree);
             // Without a device number the registry cannot tell whether the device is still the
             // same, so it reads the port again, and the bus device comes out empty.
             tree.RemoveFile(appDir + "/devnum");
         },
         DeviceMode::Bootloader, "1-7", ""},
        {"tty name taken by a device of the same number on another USB port",
         [&](SysfsTree& tree) {
             // The first device loses its class link and so is no longer listed. The new one also
             // has number 5, so only the link's target tells that the port is another one.
             tree.RemoveFile("sys/class/tty/ttyACM0");
             tree.AddUsbSerialDevice(BootloaderDevice("8", 5), "ttyACM0");
         },
         DeviceMode::Bootloader, "1-8", "1-5"},
    };
    for (const Case& c : cases) {
        SysfsTree tree;
        tree.AddUsbSerialDevice(app, "ttyACM0");
        SysfsDeviceRegistry registry(tree.Root());
        DeviceLookup lookup(registry);
        // This first search fills the registry's memory. Without it the first row would read the
        // rewritten files straight away and find a bootloader.
        ASSERT_EQ(lookup.FindDevice(DeviceMode::Application).outcome, DeviceSearchOutcome::Found)
            << c.what;
        c.change(tree);
        const DeviceList list = lookup.ListDevices();
        // Stops the test unless exactly one device is listed, as the lines below index the first
        // element.
        ASSERT_EQ(list.devices.size(), 1u) << c.what;
        EXPECT_EQ(list.devices[0].mode, c.foundAs) << c.what;
        EXPECT_EQ(list.devices[0].port.name, "/dev/ttyACM0") << c.what;
        EXPECT_EQ(list.devices[0].usb.portPath, c.portPath) << c.what;
        EXPECT_EQ(list.devices[0].usb.busDevice, c.busDevice) << c.what;
    }
}

TEST_F(SysfsLookup, LinksStayInsideTheRoot) {
    // A relative class link climbing out of the tree into a neighbouring
    // tree that holds a valid device is not followed.
    SysfsTree outside;
    const UsbDevice escaped = AppDevice("5", 9);
    outside.AddUsbSerialDevice(escaped, "ttyACM8");
    // Only the last component of the other tree's root is needed, because the link reaches it
    // through the parent directory of this tree's root.
    const std::string outsideName = outside.Root().substr(outside.Root().rfind('/') + 1);
    // Relative to sys/class/tty, three steps up lead to the root and the fourth leaves it.
    // Followed as it stands, the link would end at the valid device in the other tree.
    tree.MakeSymlink("sys/class/tty/ttyACM8", "../../../../" + outsideName + "/" +
                                                  SysfsTree::UsbDevicePath(escaped) +
                                                  "/1-5:1.0/tty/ttyACM8");
    const DeviceCheck check = lookup.CheckDevice();
    EXPECT_FALSE(check.listChanged);
    EXPECT_EQ(SearchResult(check.search), "not found");
    SysfsDeviceRegistry outsideRegistry(outside.Root());
    DeviceLookup outsideLookup(outsideRegistry);
    EXPECT_EQ(SearchResult(outsideLookup.FindDevice(DeviceMode::Bootloader)), "not found");
    // The device itself is valid.
    EXPECT_EQ(SearchResult(outsideLookup.CheckDevice().search), "/dev/ttyACM8");

    // Absolute targets are taken inside the root.
    const UsbDevice device = AppDevice("2", 3);
    // The device is added without a tty so that its links can be made by hand with absolute
    // targets. On the running system these would lead to the real /sys; the registry must take the
    // leading "/" as its own root.
    tree.AddUsbDevice(device);
    const std::string ttyDir = SysfsTree::UsbDevicePath(device) + "/1-2:1.0/tty/ttyACM4";
    tree.WriteFile(ttyDir + "/dev", "166:4\n");
    tree.MakeSymlink(ttyDir + "/device", "/" + SysfsTree::UsbDevicePath(device) + "/1-2:1.0");
    tree.MakeSymlink("sys/class/tty/ttyACM4", "/" + ttyDir);
    EXPECT_EQ(Application(), "/dev/ttyACM4");
}

TEST_F(SysfsLookup, SystemRegistryFollowsSysrootVariable) {
    tree.AddUsbSerialDevice(AppDevice("7", 5), "ttyACM0");
    const char* previous = getenv("MERVIX_SYSROOT");
    // A copy is kept because the pointer from getenv may become invalid once setenv changes the
    // variable.
    const std::string saved = previous ? previous : "";
    setenv("MERVIX_SYSROOT", tree.Root().c_str(), 1);
    const std::unique_ptr<DeviceRegistry> system = CreateSystemRegistry();
    // The variable is put back before the first assertion, so a failure cannot leave it changed
    // for later tests. The checks below still see the tree, which shows that the root is taken
    // when the registry is created. A variable that was unset is removed again, not set to an
    // empty text.
    if (previous) {
        setenv("MERVIX_SYSROOT", saved.c_str(), 1);
    } else {
        unsetenv("MERVIX_SYSROOT");
    }
    DeviceLookup systemLookup(*system);
    const DeviceCheck check = systemLookup.CheckDevice();
    EXPECT_TRUE(check.listChanged);
    EXPECT_EQ(SearchResult(check.search), "/dev/ttyACM0");
    EXPECT_EQ(systemLookup.PortListSignature(), "/dev/ttyACM0@1-5_");
}

// The list holds devices of both modes in port order, whatever the order they were added in, and
// leaves out the foreign adapter. The port path comes from where the device is plugged in, the bus
// device from its number: port "1.4" with number 12 gives "1-1.4" and "1-12".
TEST_F(SysfsLookup, DevicesCarryModeUsbPortPathAndBusDevice) {
    tree.AddUsbSerialDevice(AppDevice("1.4", 12), "ttyACM3");
    tree.AddUsbSerialDevice(BootloaderDevice("2", 7), "ttyACM0");
    tree.AddUsbSerialDevice(OtherDevice("3", 8), "ttyUSB0");
    const DeviceList list = lookup.ListDevices();
    EXPECT_FALSE(list.registryUnreadable);
    ASSERT_EQ(list.devices.size(), 2u);
    EXPECT_EQ(list.devices[0].port.name, "/dev/ttyACM0");
    EXPECT_EQ(list.devices[0].mode, DeviceMode::Bootloader);
    EXPECT_EQ(list.devices[0].usb.portPath, "1-2");
    EXPECT_EQ(list.devices[0].usb.busDevice, "1-7");
    EXPECT_EQ(list.devices[1].port.name, "/dev/ttyACM3");
    EXPECT_EQ(list.devices[1].mode, DeviceMode::Application);
    EXPECT_EQ(list.devices[1].usb.portPath, "1-1.4");
    EXPECT_EQ(list.devices[1].usb.busDevice, "1-12");

    const DeviceCheck check = lookup.CheckDevice();
    EXPECT_TRUE(check.listChanged);
    EXPECT_EQ(check.search.device.usb.portPath, "1-1.4");
}

// A port path is made of numbers joined by single dots after the bus. For any other name, such as
// "1..2" or one with a control character, the path is left empty, but the device is still found by
// its identity.
TEST_F(SysfsLookup, OnlyKernelStyleDeviceNamesAreUsbPortPaths) {
    const struct {
        const char* port;  // the part after "1-"
        const char* portPath;
    } cases[] = {
        {"7", "1-7"}, {"1.4.2", "1-1.4.2"}, {"x", ""},   {"1..2", ""},
        {"1.", ""},   {".1", ""},           {"1-2", ""}, {"1.4\x1b", ""},
    };
    for (const auto& c : cases) {
        SysfsTree caseTree;
        caseTree.AddUsbSerialDevice(AppDevice(c.port, 4), "ttyACM0");
        SysfsDeviceRegistry caseRegistry(caseTree.Root());
        DeviceLookup caseLookup(caseRegistry);
        const DeviceSearch search = caseLookup.FindDevice(DeviceMode::Application);
        ASSERT_EQ(search.outcome, DeviceSearchOutcome::Found) << c.port;
        EXPECT_EQ(search.device.usb.portPath, c.portPath) << c.port;
    }
}

// The state an interrupted update leaves: a second device waits in its
// bootloader while the checked one restarts on its own port.
TEST_F(SysfsLookup, BootloaderIsSoughtOnTheCheckedDevicesPortOnly) {
    tree.AddUsbSerialDevice(BootloaderDevice("3", 9), "ttyACM1");
    tree.AddUsbSerialDevice(AppDevice("2", 5), "ttyACM0");
    // The port path is taken from the checked device while it still runs its application; it is
    // the one thing that stays the same through the restarts below.
    const DeviceSearch checked = lookup.CheckDevice().search;
    ASSERT_EQ(checked.outcome, DeviceSearchOutcome::Found);
    const std::string usbPortPath = checked.device.usb.portPath;
    EXPECT_EQ(usbPortPath, "1-2");
    // A bootloader is present, but on 1-3. Searching without the port path would return it and so
    // pick the wrong device.
    EXPECT_EQ(lookup.FindDevice(DeviceMode::Bootloader, usbPortPath).outcome,
              DeviceSearchOutcome::NotFound);

    // The device re-enumerates in its bootloader under a new number.
    tree.RemoveUsbDevice(AppDevice("2", 5));
    tree.AddUsbSerialDevice(BootloaderDevice("2", 10), "ttyACM0");
    const DeviceSearch bootloader = lookup.FindDevice(DeviceMode::Bootloader, usbPortPath);
    ASSERT_EQ(bootloader.outcome, DeviceSearchOutcome::Found);
    EXPECT_EQ(bootloader.device.port.name, "/dev/ttyACM0");
    EXPECT_EQ(bootloader.device.usb.busDevice, "1-10");
    EXPECT_EQ(Bootloader(), "several");  // by identity alone: two

    // It comes back under the other device's old tty name.
    tree.RemoveUsbDevice(BootloaderDevice("2", 10));
    tree.RemoveUsbDevice(BootloaderDevice("3", 9));
    tree.AddUsbSerialDevice(BootloaderDevice("3", 9), "ttyACM0");
    tree.AddUsbSerialDevice(AppDevice("2", 11), "ttyACM1");
    // Since the check the device number has gone from 5 to 10 to 11 and the tty from ttyACM0 to
    // ttyACM1, while ttyACM0 now belongs to the other device. Only the port path 1-2 still leads
    // to the right one.
    const DeviceSearch back = lookup.FindDevice(DeviceMode::Application, usbPortPath);
    ASSERT_EQ(back.outcome, DeviceSearchOutcome::Found);
    EXPECT_EQ(back.device.port.name, "/dev/ttyACM1");
}

TEST_F(SysfsLookup, UnreadableClassDirectoryIsNotAnEmptyOne) {
    tree.AddUsbSerialDevice(AppDevice("7", 5), "ttyACM0");
    EXPECT_TRUE(lookup.CheckDevice().listChanged);
    tree.MakeClassDirectoryUnreadable();

    // Losing the whole list counts as one change: the signature goes from one port to none, and
    // the check after that reports no change. The outcome must say that the list is unreadable,
    // since "not found" would claim that the device is gone.
    const DeviceCheck check = lookup.CheckDevice();
    EXPECT_TRUE(check.listChanged);
    EXPECT_EQ(check.search.outcome, DeviceSearchOutcome::RegistryUnreadable);
    EXPECT_TRUE(lookup.ListDevices().registryUnreadable);
    EXPECT_EQ(lookup.FindDevice(DeviceMode::Bootloader, "1-7").outcome,
              DeviceSearchOutcome::RegistryUnreadable);
    EXPECT_FALSE(lookup.CheckDevice().listChanged);

    SysfsDeviceRegistry missing("/nonexistent-mervix-root");
    DeviceLookup missingLookup(missing);
    EXPECT_EQ(missingLookup.CheckDevice().search.outcome, DeviceSearchOutcome::RegistryUnreadable);

    // The counterpart: a new tree has a readable class directory without ports, so the device is
    // truly not found.
    SysfsTree empty;
    SysfsDeviceRegistry emptyRegistry(empty.Root());
    DeviceLookup emptyLookup(emptyRegistry);
    EXPECT_EQ(emptyLookup.CheckDevice().search.outcome, DeviceSearchOutcome::NotFound);
}

TEST_F(SysfsLookup, WatchesTellOfPortsComingAndGoing) {
    // Both watches are made before the first change, as a watch can only tell of what happens
    // after it was set up.
    const std::unique_ptr<DeviceChangeWatch> arrivals = lookup.WatchChanges(PortChanges::Arrivals);
    const std::unique_ptr<DeviceChangeWatch> all =
        lookup.WatchChanges(PortChanges::ArrivalsAndDepartures);
    ASSERT_NE(arrivals, nullptr);
    ASSERT_NE(all, nullptr);
    // A wait of 0 returns at once and only asks whether something has happened so far.
    EXPECT_FALSE(arrivals->WaitForChange(0));

    // A port arriving while the watch waits ends the wait (the bound only
    // keeps a broken watch from hanging the test).
    const UsbDevice bootloader = BootloaderDevice("7", 6);
    std::thread plug([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        tree.AddUsbSerialDevice(bootloader, "ttyACM0");
    });
    // EXPECT and not ASSERT: an ASSERT that failed would leave the test before the join, and
    // destroying a thread that is still joinable ends the whole program.
    EXPECT_TRUE(arrivals->WaitForChange(60000));
    plug.join();
    // Each watch keeps its own account: the arrival used up through the first one is still waiting
    // in this one.
    EXPECT_TRUE(all->WaitForChange(0));
    EXPECT_FALSE(arrivals->WaitForChange(0)) << "the changes seen are used up";

    // A port leaving counts only where departures were asked for.
    tree.RemoveUsbDevice(bootloader);
    EXPECT_TRUE(all->WaitForChange(0));
    EXPECT_FALSE(arrivals->WaitForChange(0));

    // A node made in dev, as the kernel makes it once sysfs is complete.
    tree.WriteFile("dev/ttyACM0", "");
    EXPECT_TRUE(arrivals->WaitForChange(0));
    // The tty class directory replaced as a whole.
    tree.MakeClassDirectoryUnreadable();
    // Replacing the directory counts even for a watch on arrivals only, since ports may have come
    // with the new one.
    EXPECT_TRUE(arrivals->WaitForChange(0));

    SysfsDeviceRegistry missing("/nonexistent-mervix-root");
    EXPECT_EQ(missing.WatchChanges(PortChanges::Arrivals), nullptr)
        << "nothing to watch: the caller looks again after a pause";
}

// The shared registry hands out one stored reading until its watch reports a port coming or going.
// The test first makes a change that no watch reports, then one that it does report, and looks at
// which reading is served.
TEST(SharedScanRegistryOverSysfs, AReadingServesUntilAPortComesOrGoes) {
    SysfsTree tree;
    const UsbDevice first = AppDevice("1", 4);
    tree.AddUsbSerialDevice(first, "ttyACM0");
    SharedScanRegistry shared(std::make_unique<SysfsDeviceRegistry>(tree.Root()),
                              std::chrono::milliseconds(0), std::chrono::hours(1));
    DeviceLookup lookup(shared);
    ASSERT_EQ(lookup.ListDevices().devices.size(), 1u);

    // A change no watch sees (the device enumerated anew in place, under a
    // new device number) leaves the reading as it was...
    tree.WriteFile(SysfsTree::UsbDevicePath(first) + "/devnum", "14\n");
    // The file already says 14, yet the stored reading still gives 1-4, both to a listing and to a
    // search by port path.
    EXPECT_EQ(lookup.ListDevices().devices.at(0).usb.busDevice, "1-4");
    EXPECT_EQ(lookup.FindDevice(DeviceMode::Application, "1-1").outcome,
              DeviceSearchOutcome::Found);

    // ...until a port arrives: then the system is read afresh.
    tree.AddUsbSerialDevice(BootloaderDevice("2", 5), "ttyACM1");
    const DeviceList list = lookup.ListDevices();
    ASSERT_EQ(list.devices.size(), 2u);
    // The first device now shows 1-14 as well: the arrival of another port renews the whole
    // reading and not just the new entry.
    EXPECT_EQ(list.devices[0].usb.busDevice, "1-14");
    EXPECT_EQ(list.devices[1].mode, DeviceMode::Bootloader);
    EXPECT_EQ(list.devices[1].usb.portPath, "1-2");

    // A departure must renew the reading too, or the removed bootloader would stay in the list.
    tree.RemoveUsbDevice(BootloaderDevice("2", 5));
    EXPECT_EQ(lookup.ListDevices().devices.size(), 1u);
}

}  // namespace
