// The application console of the simulated device, seen from the host side of its port.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "SimDevice.h"
#include "SimPortClient.h"

namespace {

// The settings of one device, the command sent to it and the exact bytes that must come back.
struct ConsoleCase {
    const char* name;
    std::vector<std::string> faults;
    bool prompt;
    std::string version;
    int hardwareType;
    std::string command;
    std::string expected;  // everything the device sends back: prompt, echo, answer
};

class SimConsoleTest : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(SimConsoleTest, AnswersTheCommandAsConfigured) {
    const ConsoleCase& c = GetParam();
    SimOptions options;
    options.faults = c.faults;
    options.prompt = c.prompt;
    options.version = c.version;
    options.hardwareType = c.hardwareType;
    SimDevice sim(options);
    SimPortClient port;
    ASSERT_TRUE(StartAndOpenFirstPort(sim, port));

    EXPECT_EQ(port.Exchange(c.command, c.expected.size()), c.expected);
    // The read above stops at the expected length, so surplus bytes would go unnoticed without
    // this short extra read.
    EXPECT_EQ(port.Read(1, 200), "") << "nothing after the answer line";
    // Must hold before back() is called, which is undefined on an empty list.
    ASSERT_FALSE(sim.ReceivedCommands().empty());
    EXPECT_EQ(sim.ReceivedCommands().back(), c.command);
}

// The prompt comes ahead of the echo, and the answer follows the echo. A "\\r" in a ver-reply
// fault reaches the simulator as a backslash and a letter, which it turns into the control
// character seen in the expected text. Where the expected text ends with the echo, the device must
// give no answer at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimConsoleTest,
    ::testing::Values(
        ConsoleCase{"Version", {}, false, "3.30", 1, "ver;", "ver;SW 3.30, HW 1\r"},
        ConsoleCase{"OtherVersionAndModel", {}, false, "2.50", 2, "ver;", "ver;SW 2.50, HW 2\r"},
        ConsoleCase{"Prompt", {}, true, "3.30", 1, "ver;", ">ver;SW 3.30, HW 1\r"},
        ConsoleCase{
            "TwoPrompts", {"two-prompts"}, false, "3.30", 1, "ver;", ">>ver;SW 3.30, HW 1\r"},
        ConsoleCase{"NoEcho", {"no-echo"}, false, "3.30", 1, "ver;", "SW 3.30, HW 1\r"},
        ConsoleCase{"WrongEcho", {"wrong-echo"}, false, "3.30", 1, "ver;", "VER;SW 3.30, HW 1\r"},
        ConsoleCase{"GivenReplyWithLeadingLineFeed",
                    {"ver-reply=\\nSW 3.33, HW 1\\r"},
                    false,
                    "3.30",
                    1,
                    "ver;",
                    "ver;\nSW 3.33, HW 1\r"},
        ConsoleCase{"GivenReplyWithoutCarriageReturn",
                    {"ver-reply=SW 3.33, HW 1"},
                    false,
                    "3.30",
                    1,
                    "ver;",
                    "ver;SW 3.33, HW 1"},
        ConsoleCase{"RestartRefused",
                    {"rst-refused"},
                    false,
                    "3.30",
                    1,
                    "rst boot 3000;",
                    "rst boot 3000;Failed!\r"},
        ConsoleCase{
            "RestartSilent", {"rst-silent"}, false, "3.30", 1, "rst boot 3000;", "rst boot 3000;"},
        ConsoleCase{"UnknownCommandIsOnlyEchoed", {}, false, "3.30", 1, "foo 12;", "foo 12;"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimRecordTest, ShowsCommandEchoAndAnswerInOrder) {
    SimOptions options;
    options.prompt = true;
    SimDevice sim(options);
    SimPortClient port;
    ASSERT_TRUE(StartAndOpenFirstPort(sim, port));
    ASSERT_EQ(port.Exchange("ver;", 19), ">ver;SW 3.30, HW 1\r");

    std::vector<SimRecordEntry> traffic;
    // Events and other devices are left out, so that only the bytes exchanged on this port are
    // counted.
    for (const SimRecordEntry& entry : sim.Record())
        if (entry.device == 0 && entry.direction != "event") traffic.push_back(entry);
    // Prompt and echo form one entry and the answer another, which makes two sent entries after
    // the one received.
    ASSERT_EQ(traffic.size(), 3u);
    EXPECT_EQ(traffic[0].direction, "rx");
    EXPECT_EQ(traffic[0].text, "ver;");
    EXPECT_EQ(traffic[1].direction, "tx");
    EXPECT_EQ(traffic[1].text, ">ver;");
    EXPECT_EQ(traffic[2].direction, "tx");
    EXPECT_EQ(traffic[2].text, "SW 3.30, HW 1\r");
    // Not strictly less, because entries can fall within the same millisecond.
    EXPECT_LE(traffic[0].timeMs, traffic[2].timeMs);
}

TEST(SimConsoleFaultTest, SlowBytesSpreadTheAnswerOverTime) {
    SimOptions options;
    options.faults = {"slow-bytes=50"};
    SimDevice sim(options);
    SimPortClient port;
    ASSERT_TRUE(StartAndOpenFirstPort(sim, port));

    const auto start = std::chrono::steady_clock::now();
    const std::string expected = "ver;SW 3.30, HW 1\r";
    EXPECT_EQ(port.Exchange("ver;", expected.size(), 10000), expected);
    // The 18 bytes have 17 gaps of 50 ms between them, so at least 850 ms must pass. Only a lower
    // bound is checked, since a busy machine can make it slower but not faster.
    EXPECT_GE(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(50 * (expected.size() - 1)));
}

TEST(SimConsoleFaultTest, FaultsCanBeSwitchedWhileRunning) {
    SimDevice sim;
    SimPortClient port;
    ASSERT_TRUE(StartAndOpenFirstPort(sim, port));

    ASSERT_TRUE(sim.SetFault(0, "ver-reply=SW 4.1, HW 7\\r"));
    EXPECT_EQ(port.Exchange("ver;", 17), "ver;SW 4.1, HW 7\r");
    // This reply holds real control characters instead of escapes. The NUL is added as a single
    // char, because a literal would be cut off there, and it must get through both the fault
    // setting and the port.
    const std::string rawReply = std::string("\nSW 4.2,") + '\0' + " HW 7\r";
    ASSERT_TRUE(sim.SetFault(0, "ver-reply=" + rawReply));
    EXPECT_EQ(port.Exchange("ver;", 4 + rawReply.size()), "ver;" + rawReply);
    ASSERT_TRUE(sim.ClearFaults(0));
    // With the faults cleared, the answer is again built from the version and model of the
    // options.
    EXPECT_EQ(port.Exchange("ver;", 18), "ver;SW 3.30, HW 1\r");
    EXPECT_FALSE(sim.SetFault(0, "no-such-fault"));
}

TEST(SimConsoleFaultTest, HangUpDuringTheVersionReplyAndReturn) {
    SimOptions options;
    options.faults = {"hangup-ver"};
    SimDevice sim(options);
    SimPortClient port;
    ASSERT_TRUE(StartAndOpenFirstPort(sim, port));

    const std::string whole = "ver;SW 3.30, HW 1\r";
    // How much arrives before the hang-up is left open: the test accepts any beginning of the
    // answer that is shorter than the whole, even an empty one.
    const std::string partial = port.Exchange("ver;", whole.size(), 3000);
    EXPECT_TRUE(port.WaitHangUp());
    EXPECT_LT(partial.size(), whole.size());
    EXPECT_EQ(whole.substr(0, partial.size()), partial);
    ASSERT_TRUE(sim.WaitState(SimState::Application));
    // The old connection is dead after the hang-up, so the port has to be opened again once the
    // application is back.
    ASSERT_TRUE(port.Open(sim.Root() + "/dev/ttyACM0"));
    EXPECT_EQ(port.Exchange("ver;", 18), "ver;SW 3.30, HW 1\r") << "the hang-up happens once";
}

TEST(SimConsoleFaultTest, GarbageIsSurvived) {
    SimDevice sim;
    SimPortClient port;
    ASSERT_TRUE(StartAndOpenFirstPort(sim, port));

    std::string garbage;
    // Because 131 is odd, any 256 steps in a row produce every byte value once, so NUL, line ends
    // and ';' all occur, many times over 3000 bytes.
    for (int i = 0; i < 3000; ++i) garbage += static_cast<char>((i * 131 + 7) & 0xFF);
    // Ends whatever command the garbage left unfinished, so that the "ver;" below starts a new
    // one.
    garbage += ';';
    ASSERT_TRUE(port.Write(garbage));
    // Read away here so that it is not taken for the start of the version answer; its content is
    // not checked.
    port.Read(garbage.size(), 3000);  // the echo
    EXPECT_EQ(port.Exchange("ver;", 18), "ver;SW 3.30, HW 1\r");
}

}  // namespace
