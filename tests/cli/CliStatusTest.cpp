// "mervix-update status" end to end against the simulated device: the status
// text exactly as the window shows it, the update offer, the exit code, and
// no traffic beyond the one version query.
#include <gtest/gtest.h>

#include "CliOnDevice.h"
#include "CliScenario.h"

namespace {

struct StatusCase {
    const char* name;
    DeviceSetup device;
    std::vector<std::string> arguments;
    int exitCode;
    std::vector<std::string> out;  // standard output, line by line
    bool versionQueried;           // the device received exactly one "ver;"
};

void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.name;
}

class CliStatus : public CliOnDevice<StatusCase> {};

TEST_P(CliStatus, PrintsTheStatusTextAndEndsWithItsCode) {
    const StatusCase& c = GetParam();
    // A fatal failure inside the helper returns only from the helper. This wrapper ends the test
    // as well, so the checks below do not read run, port or sim after a failed start.
    ASSERT_NO_FATAL_FAILURE(RunAgainstDevice(c.device, c.arguments));

    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(Lines(run.out), WithPort(c.out, port));
    // Code 3 is the one end in this table that also writes to standard error; codes 0, 2 and 4
    // must leave it empty.
    if (c.exitCode == 3) {
        EXPECT_TRUE(run.err.ends_with("\nChoose one with --device PATH.\n")) << run.err;
    } else {
        EXPECT_EQ(run.err, "");
    }
    const std::vector<std::string> expected =
        c.versionQueried ? std::vector<std::string>{"ver;"} : std::vector<std::string>{};
    // With two devices, neither may have been queried. Comparing whole lists also catches a
    // repeated query.
    for (int device = 0; device < c.device.devices; ++device) {
        EXPECT_EQ(SettledCommands(*sim, device, expected.size()), expected) << "device " << device;
    }
}

// Version parts compare as numbers: 3.05 is shown as v3.5 and is older than v3.33 because 5 is
// less than 33, while a decimal reading would call it newer. A reply without its HW part still
// counts as a query but ends with code 4.
const StatusCase kStatusCases[] = {
    {"NotDetected", Unplugged(), {"status"}, 2, {"MERVIX not detected"}, false},
    {"Multiple", Devices(2), {"status"}, 3, {"ERROR: Multiple MERVIX found"}, false},
    {"ReplyWithoutHardwareType",
     WithFault("ver-reply=SW 3.33\\r"),
     {"status"},
     4,
     {"MERVIX on %port% - cannot connect"},
     true},
    {"OlderFirmwareOffersTheUpdate",
     Running("3.30", 1),
     {"status"},
     0,
     {"MERVIX-3G v3.30 on %port% - connected", "Update available: v3.30 -> v3.33"},
     true},
    {"CarriedVersionIsUpToDate",
     Running("3.33", 2),
     {"status"},
     0,
     {"MERVIX-4G v3.33 on %port% - connected", "Up to date"},
     true},
    {"MinorWithLeadingZeroAndUnknownModel",
     Running("3.05", 3),
     {"status"},
     0,
     {"MERVIX v3.5 on %port% - connected", "Update available: v3.5 -> v3.33"},
     true},
    {"NewerFirmwareWithTheWindowsSwitch",
     Running("4.0"),
     {"/downgrade", "status"},
     0,
     {"MERVIX-3G v4.0 on %port% - connected", "Update available: v4.0 -> v3.33"},
     true},
};

// The row name becomes the end of the test name, so it must be unique and hold just letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CliStatus, testing::ValuesIn(kStatusCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
