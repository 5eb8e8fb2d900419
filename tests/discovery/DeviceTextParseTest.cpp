/*
 * Checks the functions that pull USB IDs, a serial number, a COM number and a port path out of
 * Windows device texts. The cases run from a table of literal inputs and expected results, so a
 * new rule is added as a row. Where a parser returns an optional, an empty result means the marker
 * is absent, while a marker followed by bad text gives a default value. Nothing here touches a
 * real device or the registry.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "discovery/DeviceTextParse.h"

namespace {

// Both markers must be present, or there is no result at all. After each marker up to four
// characters are read as hex: "PID_80" at the end of the text gives 0x80, and "ZZ41" gives 0
// without spoiling the product ID.
TEST(ParseInstanceIdUsbIds, ReadsFourHexCharactersAfterMarkers) {
    struct Case {
        const char* id;
        std::optional<std::pair<int, int>> ids;
    };
    const Case cases[] = {
        {"USB\\VID_2341&PID_804D\\MX0001", std::pair{0x2341, 0x804D}},
        {"USB\\VID_2341&PID_004D\\5&1A2B3C&0&7", std::pair{0x2341, 0x004D}},
        {"USB\\VID_2341&PID_804D&MI_00\\6&2F&0&0000", std::pair{0x2341, 0x804D}},
        {"USB\\VID_ZZ41&PID_804D\\X", std::pair{0, 0x804D}},  // not a number: 0
        {"USB\\VID_2341&PID_80", std::pair{0x2341, 0x80}},    // fewer than four left
        {"USB\\VID_2341", std::nullopt},                      // no "PID_"
        {"USB\\ROOT_HUB30\\4&1234&0&0", std::nullopt},        // no "VID_"
        {"USB\\vid_2341&pid_804d\\X", std::nullopt},          // markers are case-sensitive
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<UsbIds> ids = ParseInstanceIdUsbIds(c.id);
        // Presence is compared first and stops the test on a mismatch, so neither optional is
        // dereferenced while empty below.
        ASSERT_EQ(ids.has_value(), c.ids.has_value()) << c.id;
        if (!ids) continue;
        EXPECT_EQ(ids->vendorId, c.ids->first) << c.id;
        EXPECT_EQ(ids->productId, c.ids->second) << c.id;
    }
}

// The serial number is the third part between backslashes. An "&" in that part marks it as made up
// by Windows, as in "5&1A2B3C&0&7", and gives an empty text.
TEST(ParseInstanceIdSerialNumber, TakesTheLastPartUnlessWindowsMadeItUp) {
    struct Case {
        const char* id;
        const char* serial;
    };
    const Case cases[] = {
        {"USB\\VID_2341&PID_804D\\MX0001", "MX0001"},
        {"USB\\VID_2341&PID_004D\\5&1A2B3C&0&7", ""},  // made up: no serial number
        {"USB\\VID_2341&PID_804D&MI_00\\6&2F&0&0000", ""},
        {"USB\\VID_2341&PID_804D\\", ""},
        {"USB\\VID_2341&PID_804D", ""},
        {"USB\\VID_2341&PID_804D\\A\\B", ""},  // more parts than an instance ID has
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseInstanceIdSerialNumber(c.id), c.serial) << c.id;
}

TEST(ParseFriendlyNameComNumber, TakesAtMostTenCharactersUpToParenthesis) {
    struct Case {
        const char* name;
        std::optional<int> number;
    };
    const Case cases[] = {
        {"USB Serial Device (COM12)", 12},
        {"LOSKAR MERVIX (COM7)", 7},
        {"Device (COM", 1},                    // nothing after "(COM": default
        {"Device (COM5", 1},                   // no ")": empty text, default
        {"Device (COMx)", 1},                  // not a number: default
        {"Device (COM1234567890)", 1},         // ")" is the eleventh character
        {"Device (COM123456789)", 123456789},  // ")" within the ten
        {"Dev (COM3) (COM4)", 3},              // the first "(COM"
        {"USB Serial Device", std::nullopt},
        {"Device (com5)", std::nullopt},  // case-sensitive
    };
    // A missing "(COM" gives no number, while a "(COM" with unusable text after it gives 1, so
    // callers can tell the two apart only by the optional.
    for (const Case& c : cases) {
        EXPECT_EQ(ParseFriendlyNameComNumber(c.name), c.number) << c.name;
    }
}

// Location paths as Windows reports them for a device's USB node and for the
// interface node of a composite device (each path ends in a zero byte).
TEST(ParseUsbLocationPath, TakesThePathThroughTheUsbRootHub) {
    using namespace std::string_literals;
    struct Case {
        const char* what;
        // The paths need the s suffix: a std::string built from a plain literal would end at the
        // first zero byte and lose the later paths in the list.
        std::string paths;
        std::optional<std::string> portPath;
    };
    const Case cases[] = {
        {"device on a root port",
         "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(4)\0ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)#ACPI(RHUB)#ACPI(HS04)\0"s,
         "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(4)"},
        {"device behind a hub", "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)\0"s,
         "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)"},
        {"interface of a composite device",
         "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)#USBMI(0)\0"s,
         "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)"},
        {"ACPI path first", "ACPI(_SB_)#ACPI(PCI0)\0PCIROOT(0)#PCI(1D00)#USBROOT(0)#USB(1)\0"s,
         "PCIROOT(0)#PCI(1D00)#USBROOT(0)#USB(1)"},
        {"no end zero", "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(5)"s,
         "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(5)"},
        {"only an ACPI path", "ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)\0"s, std::nullopt},
        {"empty list", ""s, std::nullopt},
        {"control character", "PCIROOT(0)#USBROOT(0)#USB(1)\x1b[2J\0"s, std::nullopt},
        {"blank inside", "PCIROOT(0)#USBROOT(0)#USB(1) x\0"s, std::nullopt},
    };
    for (const Case& c : cases) {
        // The label is printed in place of the paths, which may hold zero bytes and control
        // characters.
        EXPECT_EQ(ParseUsbLocationPath(c.paths), c.portPath) << c.what;
    }
}

}  // namespace
