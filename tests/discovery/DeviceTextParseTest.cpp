#include <gtest/gtest.h>

#include <optional>

#include "discovery/DeviceTextParse.h"

namespace {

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
        ASSERT_EQ(ids.has_value(), c.ids.has_value()) << c.id;
        if (!ids) continue;
        EXPECT_EQ(ids->vendorId, c.ids->first) << c.id;
        EXPECT_EQ(ids->productId, c.ids->second) << c.id;
    }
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
    for (const Case& c : cases) {
        EXPECT_EQ(ParseFriendlyNameComNumber(c.name), c.number) << c.name;
    }
}

}  // namespace
