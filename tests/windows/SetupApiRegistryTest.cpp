// The Windows device registry under Wine: USB device nodes and serial ports
// injected into Wine's registry, found by the lookups through SetupAPI, the
// configuration manager and the serial-port device map.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SearchResult.h"
#include "WineRegistry.h"
#include "discovery/DeviceLookup.h"

namespace {

// The two states of the device share the vendor number and differ in the product number, so the
// lookups can tell them apart by ID.
const wchar_t kApplicationId[] = L"VID_2341&PID_804D";
const wchar_t kBootloaderId[] = L"VID_2341&PID_004D";
// The property that holds a device's location paths, written as Wine's registry has it: the format
// GUID, then the property id as four hex digits (0x0025 is 37).
const wchar_t kLocationPaths[] = L"{A45C254E-DF1C-4EFD-8020-67D146A850E0}\\0025";

InjectedDeviceSpec Device(const wchar_t* deviceId, const wchar_t* instance,
                          const std::wstring& description, const std::wstring& friendlyName) {
    return {deviceId, instance, StringProperty(description), StringProperty(friendlyName)};
}

// Leftovers are removed before each test as well as after, because a run that was killed never
// reached its destructors. registry is declared before lookup, which is built from it and must be
// destroyed first. Each test has a new lookup, so no port list is carried over from the test
// before.
class SetupApiRegistry : public ::testing::Test {
  protected:
    void SetUp() override { RemoveLeftoverTestDevices(); }
    void TearDown() override { RemoveLeftoverTestDevices(); }

    std::unique_ptr<DeviceRegistry> registry = CreateSystemRegistry();
    DeviceLookup lookup{*registry};
};

struct WalkCase {
    const char* name;
    std::vector<InjectedDeviceSpec> devices;
    const char* application;  // the application's search, as SearchResult gives it
    const char* bootloader;   // the bootloader's
};

TEST_F(SetupApiRegistry, WalkFindsTheDeviceInEachStateAndSkipsWhatDoesNotMatch) {
    // The rows change one thing at a time. The description must match in full, though in either
    // case: a longer text or a trailing blank is refused. It must also belong to the ID it stands
    // on, and the friendly name must contain "(COM". A number missing after that gives COM1.
    // Matches on different ports make "several", while two nodes on the same port count as one
    // device.
    const WalkCase cases[] = {
        {"application firmware",
         {Device(kApplicationId, L"MERVIXTEST1", L"LOSKAR MERVIX", L"USB Serial (COM7)")},
         "COM7",
         "not found"},
        {"bootloader",
         {Device(kBootloaderId, L"MERVIXTEST1", L"MERVIX Bootloader", L"USB Serial (COM9)")},
         "not found",
         "COM9"},
        {"description in another case",
         {Device(kApplicationId, L"MERVIXTEST1", L"loskar mervix", L"USB Serial (COM7)")},
         "COM7",
         "not found"},
        {"longer description",
         {Device(kApplicationId, L"MERVIXTEST1", L"LOSKAR MERVIX 2", L"USB (COM7)")},
         "not found",
         "not found"},
        {"trailing blank",
         {Device(kApplicationId, L"MERVIXTEST1", L"LOSKAR MERVIX ", L"USB (COM7)")},
         "not found",
         "not found"},
        {"bootloader description on the application IDs",
         {Device(kApplicationId, L"MERVIXTEST1", L"MERVIX Bootloader", L"USB (COM7)")},
         "not found",
         "not found"},
        {"other vendor",
         {Device(L"VID_2342&PID_804D", L"MERVIXTEST1", L"LOSKAR MERVIX", L"USB (COM7)")},
         "not found",
         "not found"},
        {"no VID_ in the ID",
         {Device(L"ROOT_HUB30", L"MERVIXTEST1", L"LOSKAR MERVIX", L"USB (COM7)")},
         "not found",
         "not found"},
        {"friendly name without (COM",
         {Device(kApplicationId, L"MERVIXTEST1", L"LOSKAR MERVIX", L"USB Serial")},
         "not found",
         "not found"},
        {"(COM with no number",
         {Device(kApplicationId, L"MERVIXTEST1", L"LOSKAR MERVIX", L"USB Serial (COM")},
         "COM1",
         "not found"},
        {"two-digit port",
         {Device(kApplicationId, L"MERVIXTEST1", L"LOSKAR MERVIX", L"USB Serial (COM12)")},
         "COM12",
         "not found"},
        {"two devices on two ports",
         {Device(kApplicationId, L"MERVIXTEST1", L"LOSKAR MERVIX", L"USB (COM5)"),
          Device(kApplicationId, L"MERVIXTEST2", L"LOSKAR MERVIX", L"USB (COM8)")},
         "several",
         "not found"},
        {"two members on one port",
         {Device(kApplicationId, L"MERVIXTEST1", L"LOSKAR MERVIX", L"USB (COM5)"),
          Device(kApplicationId, L"MERVIXTEST2", L"LOSKAR MERVIX", L"Other (COM5)")},
         "COM5",
         "not found"},
        {"one of each state",
         {Device(kApplicationId, L"MERVIXTEST1", L"LOSKAR MERVIX", L"USB (COM5)"),
          Device(kBootloaderId, L"MERVIXTEST2", L"MERVIX Bootloader", L"USB (COM6)")},
         "COM5",
         "COM6"},
        {"a wrong description does not hide the right device",
         {Device(kApplicationId, L"MERVIXTEST1", L"SOMETHING ELSE", L"USB (COM5)"),
          Device(kApplicationId, L"MERVIXTEST2", L"LOSKAR MERVIX", L"USB (COM8)")},
         "COM8",
         "not found"},
    };
    for (const WalkCase& c : cases) {
        // Declared inside the loop, so the nodes of one row leave the registry before the next row
        // adds its own. Otherwise a device from an earlier row could turn a later result into
        // "several".
        std::vector<std::unique_ptr<InjectedDevice>> injected;
        for (const auto& spec : c.devices)
            injected.push_back(std::make_unique<InjectedDevice>(spec));
        // CheckDevice gives the application's search and FindDevice the bootloader's. Both run in
        // every row, so a device that turns up in the wrong state fails it too.
        EXPECT_EQ(SearchResult(lookup.CheckDevice().search), c.application) << c.name;
        EXPECT_EQ(SearchResult(lookup.FindDevice(DeviceMode::Bootloader)), c.bootloader) << c.name;
    }
}

TEST_F(SetupApiRegistry, MembersWithMissingOrDamagedPropertiesAreSkipped) {
    // The four bytes would read as the text "AB" in UTF-16. The type is what says that they are no
    // string.
    const PropertyValue number{REG_DWORD, {0x41, 0x00, 0x42, 0x00}};
    // Has the string type but no bytes at all, not even a terminating zero.
    const PropertyValue empty{0x12, {}};
    // 5000 + 7 characters and the terminator make 5008, or 10016 bytes at two bytes each. The port
    // stands at the very end, where a shortened read would lose it.
    const PropertyValue oversized =
        StringProperty(std::wstring(5000, L'X') + L" (COM7)");  // over 8192 bytes
    const struct {
        const char* name;
        InjectedDeviceSpec spec;
    } cases[] = {
        {"no description",
         {kApplicationId, L"MERVIXTEST1", std::nullopt, StringProperty(L"USB (COM7)")}},
        {"no friendly name",
         {kApplicationId, L"MERVIXTEST1", StringProperty(L"LOSKAR MERVIX"), std::nullopt}},
        {"description of another type",
         {kApplicationId, L"MERVIXTEST1", number, StringProperty(L"USB (COM7)")}},
        {"empty description",
         {kApplicationId, L"MERVIXTEST1", empty, StringProperty(L"USB (COM7)")}},
        {"empty friendly name",
         {kApplicationId, L"MERVIXTEST1", StringProperty(L"LOSKAR MERVIX"), empty}},
        {"friendly name too large for the buffer",
         {kApplicationId, L"MERVIXTEST1", StringProperty(L"LOSKAR MERVIX"), oversized}},
    };
    for (const auto& c : cases) {
        // A good device beside the damaged one is still found.
        InjectedDevice damaged(c.spec);
        // The damaged node is searched alone first, so it can't pass as a device. With the good
        // one beside it the answer must be COM4 and not "several", which shows that the walk
        // passes over the bad node and goes on.
        EXPECT_EQ(SearchResult(lookup.CheckDevice().search), "not found") << c.name;
        InjectedDevice good(
            Device(kApplicationId, L"MERVIXTEST2", L"LOSKAR MERVIX", L"USB (COM4)"));
        EXPECT_EQ(SearchResult(lookup.CheckDevice().search), "COM4") << c.name;
    }
}

TEST_F(SetupApiRegistry, SignatureListsTheMappedPortsByNumber) {
    // Given out of order on purpose. Sorting by name would put COM10 before COM3, while by number
    // the order is 3, 9, 10. Each name is followed by an underscore, the last one too.
    SerialCommOverride ports({SerialCommOverride::Port(L"\\Device\\Serial10", L"COM10"),
                              SerialCommOverride::Port(L"\\Device\\Serial9", L"COM9"),
                              SerialCommOverride::Port(L"\\Device\\Serial3", L"COM3")});
    // The first check differs from the empty list a new lookup starts with, so it reports a
    // change. The second sees the same ports and reports none.
    EXPECT_TRUE(lookup.CheckDevice().listChanged);
    EXPECT_EQ(lookup.PortListSignature(), "COM3_COM9_COM10_");
    EXPECT_FALSE(lookup.CheckDevice().listChanged);
}

TEST_F(SetupApiRegistry, SignatureSkipsValuesThatAreNotPortNames) {
    const DWORD five = 5;
    const auto* fiveBytes = reinterpret_cast<const BYTE*>(&five);
    // The number and the empty text are left out. The last value is a proper name in 8 bytes
    // without a terminating zero, so its end has to come from the stored length, and COM8 is still
    // listed.
    SerialCommOverride ports(
        {SerialCommOverride::Port(L"\\Device\\Serial3", L"COM3"),
         {L"\\Device\\Number", REG_DWORD, {fiveBytes, fiveBytes + sizeof five}},
         SerialCommOverride::Port(L"\\Device\\Empty", L""),
         {L"\\Device\\Unterminated", REG_SZ, {'C', 0, 'O', 0, 'M', 0, '8', 0}}});
    lookup.CheckDevice();
    EXPECT_EQ(lookup.PortListSignature(), "COM3_COM8_");
}

TEST_F(SetupApiRegistry, NoPortsOrNoDeviceMapGiveTheEmptySignature) {
    SerialCommOverride ports({});
    // An empty map equals the state a new lookup starts in, so even the first check reports no
    // change.
    EXPECT_FALSE(lookup.CheckDevice().listChanged);
    EXPECT_EQ(lookup.PortListSignature(), "");

    // Now the key itself is gone, not just its values. That too gives an empty signature, and the
    // device is still found, because its port number comes from the friendly name. The destructor
    // of ports creates the key again.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM");
    InjectedDevice device(Device(kApplicationId, L"MERVIXTEST1", L"LOSKAR MERVIX", L"USB (COM7)"));
    const DeviceCheck check = lookup.CheckDevice();
    EXPECT_FALSE(check.listChanged);
    EXPECT_EQ(lookup.PortListSignature(), "");
    EXPECT_EQ(SearchResult(check.search), "COM7");
}

// Two devices in their bootloader, one on the port of the device being
// updated: only that one is taken. Location paths as Windows records them for
// a device behind a hub and for a composite device's interface.
TEST_F(SetupApiRegistry, DevicesCarryTheirLocationAndAreSoughtOnIt) {
    InjectedDevice waiting(
        Device(kBootloaderId, L"MERVIXTEST1", L"MERVIX Bootloader", L"USB Serial (COM6)"));
    // Two paths for one device, as a list. The PCIROOT one is expected as portPath below, and the
    // ACPI one is left aside.
    waiting.AddProperty(
        kLocationPaths,
        StringListProperty({L"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(1)",
                            L"ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)#ACPI(RHUB)#ACPI(HS02)"}));
    InjectedDevice updated(
        Device(kBootloaderId, L"MERVIXTEST2", L"MERVIX Bootloader", L"USB Serial (COM9)"));
    // Ends with the interface part "#USBMI(0)", which portPath must not contain: below, the path
    // stops at USB(3). The device as a whole can then be matched whichever interface carries the
    // port.
    updated.AddProperty(
        kLocationPaths,
        StringListProperty({L"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)#USBMI(0)"}));
    InjectedDevice application(
        Device(kApplicationId, L"MERVIXTEST3", L"LOSKAR MERVIX", L"USB Serial (COM4)"));

    // The devices went in as COM6, COM9, COM4 and are expected as COM4, COM6, COM9, so the order
    // doesn't follow their creation.
    const DeviceList list = lookup.ListDevices();
    EXPECT_FALSE(list.registryUnreadable);
    ASSERT_EQ(list.devices.size(), 3u);
    EXPECT_EQ(list.devices[0].port.name, "COM4");
    EXPECT_EQ(list.devices[0].mode, DeviceMode::Application);
    EXPECT_EQ(list.devices[0].usb.portPath, "");  // none recorded: found by port
    EXPECT_EQ(list.devices[1].port.name, "COM6");
    EXPECT_EQ(list.devices[1].mode, DeviceMode::Bootloader);
    EXPECT_EQ(list.devices[1].usb.portPath, "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(1)");
    EXPECT_EQ(list.devices[2].usb.portPath, "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)");

    // Both bootloaders fit by identity. The path differs only in its last part, USB(3) against
    // USB(1), and that picks COM9.
    const DeviceSearch search =
        lookup.FindDevice(DeviceMode::Bootloader, "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)");
    ASSERT_EQ(search.outcome, DeviceSearchOutcome::Found);
    EXPECT_EQ(search.device.port.name, "COM9");
    // By identity alone: two.
    EXPECT_EQ(SearchResult(lookup.FindDevice(DeviceMode::Bootloader)), "several");
}

}  // namespace
