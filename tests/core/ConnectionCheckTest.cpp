/*
 * Runs a single connection check per case against a simulated device and compares what the view
 * and the core hold afterwards. A case sets up the device through its version, hardware type and
 * faults; the rig is built from these options, the downgrade permission is set on the core, and
 * then the check runs. The cases cover the model names, the version comparison that enables the
 * update button, and replies that must be refused.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MonitorRig.h"

namespace {

constexpr const char* DevicePortName = "/dev/ttyACM0";
constexpr const char* CannotConnect = "MERVIX on /dev/ttyACM0 - cannot connect";
// Generous bound for one check: the query's own timeouts are about 2 s for
// the echo plus 100 ms per missing reply byte.
constexpr long long CheckBoundMs = 10000;

// The expected text is put together here and not taken from the program, so a change of wording or
// port name in the status shows up as a failure.
std::string Connected(const std::string& model) {
    return model + " on " + DevicePortName + " - connected";
}

// One connection attempt from the start state against a device that answers
// "ver;" as set up here.
struct AttemptCase {
    // Every field has a default, so a case names just what differs from a 3.30 device of hardware
    // type 1 without faults. The expected results default to failure: a case that expects a
    // connection has to say so with deviceReady, and separately with updateButton, since a device
    // can be connected without an update on offer.
    std::string name{};
    std::string version = "3.30";
    int hardwareType = 1;
    std::vector<std::string> faults{};
    bool allowDowngrade = false;
    std::string status{};
    bool updateButton = false;
    bool deviceReady = false;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to print the parameter;
// without it, a failure would show the struct's raw bytes.
void PrintTo(const AttemptCase& c, std::ostream* out) {
    *out << c.name;
}

// The text keeps its escapes as written: "\\r" goes into the fault as a backslash and an r. This
// way a reply with NUL bytes can be passed on as ordinary text, with no real NUL that would end a
// C string early.
std::string VerReply(const std::string& escapedText) {
    return "ver-reply=" + escapedText;
}

class ConnectionAttempt : public testing::TestWithParam<AttemptCase> {};

TEST_P(ConnectionAttempt, ShowsTheOutcomeAndKeepsThePortOpen) {
    const AttemptCase& c = GetParam();
    SimOptions options;
    options.version = c.version;
    options.hardwareType = c.hardwareType;
    options.faults = c.faults;
    MonitorRig rig(options);
    ASSERT_TRUE(rig.started) << rig.sim.Error();
    // Has to be set before the check, because the check decides whether the update button is
    // enabled.
    rig.core.allowDowngrade = c.allowDowngrade;

    EXPECT_LT(rig.Check(), CheckBoundMs);

    EXPECT_EQ(rig.view.statusText, c.status);
    EXPECT_EQ(rig.view.updateButtonEnabled, c.updateButton);
    EXPECT_EQ(rig.core.deviceReady, c.deviceReady);
    EXPECT_EQ(rig.core.comPort.Port(), DevicePortName);
    EXPECT_TRUE(rig.core.comPort.Connected()) << "a failed query leaves the port open";
    // One check makes one attempt: a refused reply must not lead to a second query within the same
    // check.
    EXPECT_EQ(rig.VersionQueries(1), 1);
    EXPECT_EQ(rig.last.nextCheckInMs, 1000);
    EXPECT_EQ(rig.view.accessHint, "");
    // The state carries the version the success text shows, and none on failure.
    ASSERT_EQ(rig.view.state.kind == StateKind::Connected, c.deviceReady);
    // Builds the status text again from the numbers in the state, so the two cannot drift apart.
    // The version is held as numbers, which is why a reply of 3.05 is shown as v3.5.
    if (c.deviceReady) {
        const DeviceState& state = rig.view.state;
        EXPECT_EQ(
            Connected(ModelName(state.hardwareType) + " v" + std::to_string(state.version.major) +
                      "." + std::to_string(state.version.minor)),
            c.status);
    }
}

// "SW 3.30, HW 1" has 13 characters, so with this padding the line is 186 + 13 = 199 characters
// before the carriage return, the longest that is accepted. The case with one more "x" in front
// reaches 200 and must fail.
const std::string Padding186(186, 'x');

// The button's border is version 3.33: older devices get it, while equal and newer ones need
// allowDowngrade. 2.50 counts as older although its minor number 50 is above 33, because the major
// number decides first. 4294967296 is 2 to the power of 32, which would turn into 0 if it were cut
// to 32 bits; it must be refused instead. The names become part of the test names, so they have to
// be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Replies, ConnectionAttempt,
    testing::Values(
        AttemptCase{.name = "Model3GOlder",
                    .status = Connected("MERVIX-3G v3.30"),
                    .updateButton = true,
                    .deviceReady = true},
        AttemptCase{.name = "Model4G",
                    .hardwareType = 2,
                    .status = Connected("MERVIX-4G v3.30"),
                    .updateButton = true,
                    .deviceReady = true},
        AttemptCase{.name = "HardwareType3HasNoSuffix",
                    .hardwareType = 3,
                    .status = Connected("MERVIX v3.30"),
                    .updateButton = true,
                    .deviceReady = true},
        AttemptCase{.name = "HardwareType0HasNoSuffix",
                    .hardwareType = 0,
                    .status = Connected("MERVIX v3.30"),
                    .updateButton = true,
                    .deviceReady = true},
        AttemptCase{.name = "MinorWithLeadingZero",
                    .faults = {VerReply("SW 3.05, HW 1\\r")},
                    .status = Connected("MERVIX-3G v3.5"),
                    .updateButton = true,
                    .deviceReady = true},
        AttemptCase{.name = "OlderMajor",
                    .version = "2.50",
                    .status = Connected("MERVIX-3G v2.50"),
                    .updateButton = true,
                    .deviceReady = true},
        AttemptCase{.name = "EqualVersion",
                    .version = "3.33",
                    .status = Connected("MERVIX-3G v3.33"),
                    .deviceReady = true},
        AttemptCase{.name = "NewerVersion",
                    .version = "4.0",
                    .status = Connected("MERVIX-3G v4.0"),
                    .deviceReady = true},
        AttemptCase{.name = "EqualVersionWithDowngrade",
                    .version = "3.33",
                    .allowDowngrade = true,
                    .status = Connected("MERVIX-3G v3.33"),
                    .updateButton = true,
                    .deviceReady = true},
        AttemptCase{.name = "NewerVersionWithDowngrade",
                    .version = "4.0",
                    .allowDowngrade = true,
                    .status = Connected("MERVIX-3G v4.0"),
                    .updateButton = true,
                    .deviceReady = true},
        AttemptCase{.name = "WithoutSoftwareTag",
                    .faults = {VerReply("3.33, HW 1\\r")},
                    .status = Connected("MERVIX-3G v3.33"),
                    .deviceReady = true},
        AttemptCase{.name = "LeadingLineFeed",
                    .faults = {VerReply("\\nSW 3.33, HW 1\\r")},
                    .status = Connected("MERVIX-3G v3.33"),
                    .deviceReady = true},
        AttemptCase{.name = "LongestLineThatFits",
                    .faults = {VerReply(Padding186 + "SW 3.30, HW 1\\r")},
                    .status = Connected("MERVIX-3G v3.30"),
                    .updateButton = true,
                    .deviceReady = true},
        AttemptCase{
            .name = "NoHardwareType", .faults = {VerReply("SW 3.33\\r")}, .status = CannotConnect},
        AttemptCase{.name = "HardwareTypeNotANumber",
                    .faults = {VerReply("SW 3.33, HW x\\r")},
                    .status = CannotConnect},
        AttemptCase{.name = "HardwareTypeMinusOne",
                    .faults = {VerReply("SW 3.33, HW -1\\r")},
                    .status = CannotConnect},
        AttemptCase{.name = "NumberOutOfRange",
                    .faults = {VerReply("SW 4294967296.1, HW 1\\r")},
                    .status = CannotConnect},
        AttemptCase{.name = "Garbage", .faults = {VerReply("?!#~\\r")}, .status = CannotConnect},
        AttemptCase{.name = "NulBytes",
                    .faults = {VerReply("SW 3.33, HW 1\\x00\\x00\\r")},
                    .status = CannotConnect},
        AttemptCase{.name = "HighBytes",
                    .faults = {VerReply("SW \\xff.\\xff, HW \\xff\\r")},
                    .status = CannotConnect},
        AttemptCase{.name = "NoCarriageReturn",
                    .faults = {VerReply("SW 3.30, HW 1")},
                    .status = CannotConnect},
        AttemptCase{.name = "LineOneByteTooLong",
                    .faults = {VerReply("x" + Padding186 + "SW 3.30, HW 1\\r")},
                    .status = CannotConnect},
        AttemptCase{.name = "EndlessBytes",
                    .faults = {VerReply(std::string(2000, '7') + "\\r")},
                    .status = CannotConnect},
        AttemptCase{.name = "NoEcho", .faults = {"no-echo"}, .status = CannotConnect},
        AttemptCase{.name = "WrongEcho", .faults = {"wrong-echo"}, .status = CannotConnect}),
    [](const testing::TestParamInfo<AttemptCase>& info) { return info.param.name; });

}  // namespace
