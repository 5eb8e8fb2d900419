/*
 * Checks how serial ports are ordered: by the number at the end of the name, so that COM9 comes
 * before COM10, and by name where numbers are equal. The comparison is tested pair by pair first,
 * then through the sort that puts a whole port list in order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/PortOrder.h"

namespace {

// Reduces a comparison result to -1, 0 or 1, as only its sign matters to these tests.
int Sign(int value) {
    return (value > 0) - (value < 0);
}

TEST(ComparePortNumbers, OrdersByPortNumber) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    // In the overflow row, 2147483647 minus -21474836 is 2168958483, more than a 32-bit int holds,
    // so a comparison by plain subtraction would give the wrong sign.
    const Case cases[] = {
        {"COM9", "COM10", -1},
        {"COM10", "COM9", 1},
        {"COM3", "COM3", 0},
        {"COM12", "COM1", 1},
        {"COMx", "COM1", -1},           // not a number counts as 0
        {"COM12345678901", "COM5", 1},  // only 10 characters after "COM": 1234567890
        {"COM12345678901", "COM1234567891", -1},
        {"COM2147483647", "COM-21474836", 1},  // no overflow in the difference
        {"/dev/ttyACM9", "/dev/ttyACM10", -1},
        {"/dev/ttyUSB0", "/dev/ttyACM1", -1},
        {"/dev/ttyACM1", "/dev/ttyUSB1", -1},           // equal numbers: by name
        {"/dev/ttyGS", "/dev/ttyS99", 1},               // no number: last
        {"/dev/ttyACM99999999999", "/dev/ttyACM1", 1},  // number too long: last
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sign(ComparePortNumbers(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign; sorting relies on that.
        EXPECT_EQ(Sign(ComparePortNumbers(c.b, c.a)), -c.sign) << c.b << " vs " << c.a;
    }
}

TEST(SortPorts, SortsNamesIntoSignatureOrder) {
    std::vector<SerialPortEntry> ports = {{"/dev/ttyname", ""},
                                          {"/dev/ttyACM10", "1-9"},
                                          {"/dev/ttyS0", ""},
                                          {"/dev/ttyACM9", "1-3"}};
    SortPorts(ports);
    std::vector<std::string> names;
    for (const SerialPortEntry& port : ports) names.push_back(port.name);
    EXPECT_EQ(names, (std::vector<std::string>{"/dev/ttyS0", "/dev/ttyACM9", "/dev/ttyACM10",
                                               "/dev/ttyname"}));
}

}  // namespace
