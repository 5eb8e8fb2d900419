// The device that was checked is the device that is written, one updater per
// device, and nothing the system or the device names can forge the tool's
// output: end to end against the simulated devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "CliScenario.h"
#include "JsonObject.h"
#include "SimDevice.h"
#include "ToolProcess.h"
#include "Utf8Judge.h"
#include "lock/DeviceLock.h"

namespace {

std::size_t CountOf(const std::vector<std::string>& commands, const std::string& wanted) {
    return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), wanted));
}

// The state an interrupted update leaves: a second MERVIX already waits in
// its bootloader when the first is updated. Only the checked device may be
// written, and only its return confirms the update.
TEST(CliRightDevice, ASecondDeviceWaitingInItsBootloaderIsLeftAlone) {
    SimOptions options;
    options.devices = 2;
    options.deviceStarts[1] = SimStart::Bootloader;
    options.deviceVersions[1] = "3.20";
    SimDevice sim(options);
    ASSERT_TRUE(sim.Start()) << sim.Error();
    ASSERT_TRUE(sim.WaitState(SimState::Bootloader, 1));
    const std::vector<std::uint8_t> otherFlash = sim.Flash(1);
    ASSERT_FALSE(otherFlash.empty());

    const ToolRun run = RunTool({"update"}, sim.Root());
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Updated to v3.33, confirmed by the device."), std::string::npos)
        << run.out;
    EXPECT_TRUE(sim.WaitVersion("3.33", 0, 5000));
    EXPECT_EQ(sim.State(1), SimState::Bootloader);
    EXPECT_EQ(sim.Flash(1), otherFlash);
    EXPECT_TRUE(sim.ReceivedCommands(1).empty());
}

// Two updaters for one device: whichever comes second, at any moment of the
// first's run, finds the device's lock held and leaves the port alone.
TEST(CliRightDevice, OfTwoUpdatersOneUpdatesAndTheOtherSaysAnUpdateIsInProgress) {
    for (const int delayMs : {0, 5, 50, 200, 400}) {
        SimOptions options;
        options.timingScale = 1.0;  // an update long enough to be run into
        SimDevice sim(options);
        ASSERT_TRUE(sim.Start()) << sim.Error();
        auto first =
            std::async(std::launch::async, [&] { return RunTool({"update"}, sim.Root()); });
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        const ToolRun second = RunTool({"update"}, sim.Root());
        const ToolRun firstRun = first.get();

        const std::vector<int> codes{firstRun.exitCode, second.exitCode};
        EXPECT_EQ(std::count(codes.begin(), codes.end(), 0), 1)
            << delayMs << " ms: " << firstRun.err << " | " << second.err;
        EXPECT_EQ(std::count(codes.begin(), codes.end(), 13), 1)
            << delayMs << " ms: " << firstRun.err << " | " << second.err;
        const ToolRun& refused = firstRun.exitCode == 13 ? firstRun : second;
        EXPECT_NE(refused.err.find("update in progress"), std::string::npos)
            << delayMs << " ms: " << refused.err;
        EXPECT_EQ(CountOf(SettledCommands(sim, 0, 1), "rst boot 3000;"), 1u) << delayMs << " ms";
        EXPECT_TRUE(sim.WaitVersion("3.33", 0, 5000)) << delayMs << " ms";
    }
}

// Another updater holding some other device is no reason to leave a device
// in its bootloader unrepaired: it is told as waiting there, and updated.
TEST(CliRightDevice, ADeviceInItsBootloaderIsRepairedWhileAnotherDeviceIsLocked) {
    SimOptions options;
    options.deviceStarts[0] = SimStart::Bootloader;
    SimDevice sim(options);
    ASSERT_TRUE(sim.Start()) << sim.Error();
    ASSERT_TRUE(sim.WaitState(SimState::Bootloader, 0));
    ASSERT_EQ(::setenv("MERVIX_SYSROOT", sim.Root().c_str(), 1), 0);
    DeviceLock otherDevice;
    const DeviceLockOutcome locked = otherDevice.Acquire("1-1.9");
    ::unsetenv("MERVIX_SYSROOT");
    ASSERT_EQ(locked, DeviceLockOutcome::Acquired);

    const ToolRun status = RunTool({"status"}, sim.Root());
    EXPECT_EQ(status.exitCode, 12) << status.out << status.err;
    EXPECT_EQ(Lines(status.out), std::vector<std::string>{"MERVIX bootloader on " +
                                                          sim.PortName(0) + " - firmware missing"});

    const ToolRun update = RunTool({"update"}, sim.Root());
    EXPECT_EQ(update.exitCode, 0) << update.err;
    EXPECT_TRUE(sim.WaitVersion("3.33", 0, 5000));
}

// Escape sequences, a CR that would overwrite the line with a forged one, a
// LF and bytes that are not UTF-8, all in the tty name.
TEST(CliRightDevice, HostileTtyNamesCannotForgeTheOutput) {
    const std::string hostile = "ttyACM\x1b[2J\x1b]0;owned\x07\rMERVIX v3.33 connected\n\xff\xfe";
    const std::string shown =
        "/dev/ttyACM\\x1b[2J\\x1b]0;owned\\x07\\rMERVIX v3.33 connected\\n\\xff\\xfe";
    SimDevice sim;
    ASSERT_TRUE(sim.Start()) << sim.Error();
    ASSERT_TRUE(sim.SetTtyName(0, hostile));
    ASSERT_TRUE(sim.WaitReady(0));
    ASSERT_EQ(sim.PortName(0), "/dev/" + hostile);

    const ToolRun text = RunTool({"status"}, sim.Root());
    EXPECT_EQ(text.exitCode, 0) << text.err;
    const std::vector<std::string> lines = Lines(text.out);
    ASSERT_EQ(lines.size(), 2u) << text.out;
    EXPECT_EQ(lines[0], "MERVIX-3G v3.30 on " + shown + " - connected");
    for (const std::string* output : {&text.out, &text.err}) {
        EXPECT_EQ(output->find_first_of("\x1b\r\x07"), std::string::npos) << *output;
        EXPECT_TRUE(IsValidUtf8(*output)) << *output;
    }

    const ToolRun json = RunTool({"--json", "status"}, sim.Root());
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_TRUE(IsValidUtf8(json.out)) << json.out;
    const std::vector<std::string> jsonLines = Lines(json.out);
    ASSERT_FALSE(jsonLines.empty());
    const std::optional<JsonObject> status = ParseJsonObjectLine(jsonLines[0]);
    ASSERT_TRUE(status.has_value()) << jsonLines[0];
    // The sentence is the one the terminal shows, in valid UTF-8.
    EXPECT_EQ(TextOf(*status, "message"), "MERVIX-3G v3.30 on " + shown + " - connected");

    // The update follows the device through its bootloader under that name.
    const ToolRun update = RunTool({"update"}, sim.Root());
    EXPECT_EQ(update.exitCode, 0) << update.err;
    EXPECT_EQ((update.out + update.err).find_first_of("\x1b\r\x07"), std::string::npos);
    EXPECT_TRUE(sim.WaitVersion("3.33", 0, 5000));
}

TEST(CliRightDevice, AnUnreadableDeviceListIsNotAMissingDevice) {
    for (const SimSysfs state : {SimSysfs::NotADirectory, SimSysfs::LinkLoop}) {
        SimDevice sim;
        ASSERT_TRUE(sim.Start()) << sim.Error();
        ASSERT_TRUE(sim.SetSysfs(state));
        const ToolRun run = RunTool({"status"}, sim.Root());
        EXPECT_EQ(run.exitCode, 4) << run.err;
        EXPECT_EQ(Lines(run.out), std::vector<std::string>{"ERROR: Device list cannot be read"});
        EXPECT_NE(run.err.find("No permission to read the device list"), std::string::npos)
            << run.err;
        EXPECT_TRUE(sim.ReceivedCommands(0).empty());

        const ToolRun json = RunTool({"--json", "status"}, sim.Root());
        EXPECT_EQ(json.exitCode, 4);
        const std::vector<std::string> lines = Lines(json.out);
        ASSERT_FALSE(lines.empty());
        const std::optional<JsonObject> status = ParseJsonObjectLine(lines[0]);
        ASSERT_TRUE(status.has_value()) << lines[0];
        EXPECT_EQ(TextOf(*status, "message"), "ERROR: Device list cannot be read");

        // list says the same, with the same exit code, not that none is attached
        const ToolRun list = RunTool({"--json", "list"}, sim.Root());
        EXPECT_EQ(list.exitCode, 4) << list.out;
        EXPECT_NE(list.out.find("\"end\":\"registry-unreadable\""), std::string::npos) << list.out;
    }
}

}  // namespace
