// Recovery end to end: a transfer cut short at any point (the cable pulled,
// the link dropped, the tool killed, the tool stopped by a signal) or a
// checksum that does not match leaves a device that "status" shows waiting
// in its bootloader and that one "update" brings back with the carried
// version, its flash equal to the image byte for byte. A tool killed inside
// a block's exchange leaves a bootloader waiting for the rest of the block:
// that "update" asks for the device to be unplugged and plugged back in and
// finishes once it is.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

#include "JsonObject.h"
#include "SimDevice.h"
#include "ToolProcess.h"
#include "bootloader/BootloaderCommands.h"

namespace {

enum class Cut { Unplug, Hangup, Kill, Signal, Mismatch, KillInBlock };

struct RecoveryCase {
    const char* name;
    Cut cut;
    // The block sent (counted from 0) after which the cut comes; -1: at the
    // checksum. KillInBlock: the block inside whose exchange it comes.
    int at;
    int signalNumber = 0;
    int bytesSent = 0;  // KillInBlock: of the block's bytes (0: right after its send command)
};

constexpr char kReplugRequest[] = "Unplug the device and plug it back in";

void PrintTo(const RecoveryCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<std::uint8_t> CarriedImage() {
    std::ifstream file(MERVIX_IMAGE_FILE, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The length of the block sent in the given position (from 0): the image's
// second block goes first and its first block last.
std::size_t SentBlockLength(int position) {
    const std::size_t size = CarriedImage().size();
    const std::size_t blocks = (size + BlockSize - 1) / BlockSize;
    const std::size_t block = (static_cast<std::size_t>(position) + 1) % blocks;
    return std::min<std::size_t>(size - block * BlockSize, BlockSize);
}

std::string Point(int at) {
    return at < 0 ? std::string("z") : std::to_string(at);
}

// The fault that cuts the transfer where the row says. A tool to be killed
// or signalled is held there by an acknowledgement that never comes (it
// waits a whole second for it), so the signal lands at that point.
std::vector<std::string> FaultsFor(const RecoveryCase& c) {
    switch (c.cut) {
        case Cut::Unplug:
            return {"cut=unplug@" + Point(c.at)};
        case Cut::Hangup:
            return {"cut=hangup@" + Point(c.at)};
        case Cut::Kill:
        case Cut::Signal:
            if (c.at < 0) return {"z-reply=missing"};
            return {"ack-ysrc=missing@" + std::to_string(c.at)};
        case Cut::Mismatch:
            return {"z-reply=wrong"};
        case Cut::KillInBlock:
            return {"stall-block=" + std::to_string(c.at) + "@" + std::to_string(c.bytesSent)};
    }
    return {};
}

bool Recorded(const SimDevice& sim, const std::string& event) {
    const std::vector<SimRecordEntry> record = sim.Record();
    return std::any_of(record.begin(), record.end(), [&event](const SimRecordEntry& entry) {
        return entry.direction == "event" && entry.text == event;
    });
}

// The command the device received when the tool reached the row's point.
bool ReachedPoint(SimDevice& sim, const RecoveryCase& c) {
    const int at = c.at;
    if (c.cut == Cut::KillInBlock) {
        return Recorded(sim, "bytes stop coming in block " + std::to_string(at) + " after " +
                                 std::to_string(c.bytesSent));
    }
    const std::vector<std::string> commands = sim.ReceivedCommands(0);
    if (at < 0) {
        return std::any_of(commands.begin(), commands.end(),
                           [](const std::string& c) { return c.starts_with("Z00002000,"); });
    }
    return std::count(commands.begin(), commands.end(), std::string(SelectCopySourceCommand)) > at;
}

// The monitor commands after the last restart request (or after the start).
std::vector<std::string> LastSession(SimDevice& sim) {
    const std::vector<std::string> all = sim.ReceivedCommands(0);
    const auto restart = std::find(all.rbegin(), all.rend(), "rst boot 3000;");
    return {restart.base(), all.end()};
}

// The same once the reset is in the record, which the simulator writes a
// moment after the command arrived (up to 5 s).
std::vector<std::string> LastSessionUpToReset(SimDevice& sim) {
    for (int tries = 0; tries < 250; ++tries) {
        const std::vector<std::string> last = LastSession(sim);
        if (!last.empty() && last.back() == ResetCommand) return last;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return LastSession(sim);
}

class CliRecovery : public testing::TestWithParam<RecoveryCase> {};

TEST_P(CliRecovery, CutTransferLeavesADeviceThatOneUpdateBringsBack) {
    const RecoveryCase& c = GetParam();
    SimOptions options;
    options.faults = FaultsFor(c);
    options.reenumerationDelayMs = 100;
    SimDevice sim(options);
    ASSERT_TRUE(sim.Start()) << sim.Error();

    const bool killed = c.cut == Cut::Kill || c.cut == Cut::KillInBlock;
    bool signalled = false;
    const ToolRun cut = RunTool({"update"}, sim.Root(), 60000, 0, [&](pid_t pid, const ToolRun&) {
        if (signalled || (!killed && c.cut != Cut::Signal)) return;
        if (!ReachedPoint(sim, c)) return;
        kill(pid, killed ? SIGKILL : c.signalNumber);
        signalled = true;
    });
    ASSERT_FALSE(cut.timedOut);
    switch (c.cut) {
        case Cut::Unplug:
        case Cut::Hangup:
            EXPECT_EQ(cut.exitCode, c.at < 0 ? 10 : 9) << cut.err;
            EXPECT_NE(cut.err.find("Plug it in again"), std::string::npos) << cut.err;
            break;
        case Cut::Kill:
        case Cut::KillInBlock:
            EXPECT_EQ(cut.signal, SIGKILL) << cut.err;
            break;
        case Cut::Signal: {
            EXPECT_EQ(cut.exitCode, 128 + c.signalNumber) << cut.err;
            EXPECT_NE(cut.err.find("waiting in its bootloader"), std::string::npos) << cut.err;
            // The exchange in flight ran out, then the erase and the reset.
            const std::vector<std::string> last = LastSessionUpToReset(sim);
            ASSERT_GE(last.size(), 2u);
            EXPECT_EQ(last[last.size() - 2], EraseCommand);
            EXPECT_EQ(last.back(), ResetCommand);
            break;
        }
        case Cut::Mismatch:
            EXPECT_EQ(cut.exitCode, 10) << cut.err;
            EXPECT_NE(cut.err.find("waiting in its bootloader"), std::string::npos) << cut.err;
            break;
    }
    ASSERT_TRUE(sim.ClearFaults(0));
    if (c.cut == Cut::Unplug) {
        ASSERT_TRUE(sim.Plug(0));
    }
    ASSERT_TRUE(sim.WaitReady(0));

    // The device came back from the cable or the reset as its flash decides.
    // Only a link dropped at the checksum, after the vector table went in
    // last, finds the whole image in flash: it starts the new firmware.
    const bool complete = (c.cut == Cut::Unplug || c.cut == Cut::Hangup) && c.at < 0;
    const ToolRun status = RunTool({"status"}, sim.Root());
    if (complete) {
        EXPECT_EQ(status.exitCode, 0) << status.out << status.err;
        EXPECT_TRUE(sim.WaitVersion("3.33"));
    } else {
        EXPECT_EQ(sim.State(0), SimState::Bootloader);
        EXPECT_EQ(status.exitCode, 12) << status.out << status.err;
        const std::vector<std::string> lines = Lines(status.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "MERVIX bootloader on " + sim.PortName(0) + " - firmware missing");
        const ToolRun json = RunTool({"--json", "status"}, sim.Root());
        EXPECT_NE(json.out.find("\"state\":\"bootloader\""), std::string::npos) << json.out;

        // The user unplugs the device and plugs it back in when asked to.
        const std::size_t beforeRepair = sim.ReceivedCommands(0).size();
        bool replugged = false;
        const ToolRun repair =
            RunTool({"update"}, sim.Root(), 60000, 0, [&](pid_t, const ToolRun& soFar) {
                if (replugged || soFar.err.find(kReplugRequest) == std::string::npos) return;
                EXPECT_TRUE(sim.Replug(0));
                replugged = true;
            });
        EXPECT_EQ(repair.exitCode, 0) << repair.out << repair.err;
        EXPECT_EQ(replugged, c.cut == Cut::KillInBlock) << repair.err;
        if (c.cut == Cut::KillInBlock) {
            // Nothing but the erase went to the stuck bootloader: no filler
            // to complete its block, and no reset.
            EXPECT_TRUE(Recorded(
                sim, "leaves with " +
                         std::to_string(c.bytesSent + std::string_view(EraseCommand).size()) +
                         " of " + std::to_string(SentBlockLength(c.at)) + " bytes of block " +
                         std::to_string(c.at)));
        }
        // Straight to the bootloader: no restart request to a console it
        // lacks, no version query; the repair's first command is the erase.
        const std::vector<std::string> all = sim.ReceivedCommands(0);
        ASSERT_GT(all.size(), beforeRepair);
        EXPECT_EQ(all[beforeRepair], EraseCommand);
        EXPECT_TRUE(sim.WaitVersion("3.33"));
    }
    const std::vector<std::uint8_t> image = CarriedImage();
    const std::vector<std::uint8_t> flash = sim.Flash(0);
    ASSERT_FALSE(image.empty());
    ASSERT_GE(flash.size(), FlashStart + image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin() + FlashStart));
}

// The carried image has 18 blocks: the 1st, 2nd, 9th, 17th and 18th sent.
INSTANTIATE_TEST_SUITE_P(
    EveryCut, CliRecovery,
    testing::Values(RecoveryCase{"unplug_after_1st", Cut::Unplug, 0},
                    RecoveryCase{"unplug_after_2nd", Cut::Unplug, 1},
                    RecoveryCase{"unplug_after_9th", Cut::Unplug, 8},
                    RecoveryCase{"unplug_after_17th", Cut::Unplug, 16},
                    RecoveryCase{"unplug_after_18th", Cut::Unplug, 17},
                    RecoveryCase{"unplug_at_checksum", Cut::Unplug, -1},
                    RecoveryCase{"link_drop_after_1st", Cut::Hangup, 0},
                    RecoveryCase{"link_drop_after_2nd", Cut::Hangup, 1},
                    RecoveryCase{"link_drop_after_9th", Cut::Hangup, 8},
                    RecoveryCase{"link_drop_after_17th", Cut::Hangup, 16},
                    RecoveryCase{"link_drop_after_18th", Cut::Hangup, 17},
                    RecoveryCase{"link_drop_at_checksum", Cut::Hangup, -1},
                    RecoveryCase{"killed_after_1st", Cut::Kill, 0},
                    RecoveryCase{"killed_after_2nd", Cut::Kill, 1},
                    RecoveryCase{"killed_after_9th", Cut::Kill, 8},
                    RecoveryCase{"killed_after_17th", Cut::Kill, 16},
                    RecoveryCase{"killed_after_18th", Cut::Kill, 17},
                    RecoveryCase{"killed_at_checksum", Cut::Kill, -1},
                    RecoveryCase{"checksum_mismatch", Cut::Mismatch, -1},
                    RecoveryCase{"sigint_after_9th", Cut::Signal, 8, SIGINT},
                    RecoveryCase{"sigterm_after_2nd", Cut::Signal, 1, SIGTERM},
                    RecoveryCase{"sighup_at_checksum", Cut::Signal, -1, SIGHUP},
                    RecoveryCase{"killed_after_1st_send_command", Cut::KillInBlock, 0},
                    RecoveryCase{"killed_in_1st_block_bytes", Cut::KillInBlock, 0, 0, 1000},
                    RecoveryCase{"killed_after_9th_send_command", Cut::KillInBlock, 8},
                    RecoveryCase{"killed_in_9th_block_bytes", Cut::KillInBlock, 8, 0, 2048},
                    RecoveryCase{"killed_in_17th_block_bytes", Cut::KillInBlock, 16, 0, 3000},
                    RecoveryCase{"killed_after_18th_send_command", Cut::KillInBlock, 17}),
    [](const testing::TestParamInfo<RecoveryCase>& info) { return std::string(info.param.name); });

// A bootloader that answers nothing: the request comes as its own JSON
// event, and a stop signal ends the wait at once with the device as it was.
TEST(CliReplug, JsonAsksForTheReplugAndAStopLeavesTheDeviceWaiting) {
    SimOptions options;
    options.deviceStarts[0] = SimStart::Erased;
    options.faults = {"ack-x=missing"};
    SimDevice sim(options);
    ASSERT_TRUE(sim.Start()) << sim.Error();

    bool stopped = false;
    const ToolRun run =
        RunTool({"--json", "update"}, sim.Root(), 60000, 0, [&](pid_t pid, const ToolRun& soFar) {
            if (stopped || soFar.out.find("\"replug_request\"") == std::string::npos) return;
            kill(pid, SIGINT);
            stopped = true;
        });

    EXPECT_EQ(run.exitCode, 12) << run.out;
    EXPECT_EQ(run.err, "");
    std::optional<JsonObject> request;
    std::vector<std::string> phases;
    std::optional<JsonObject> last;
    for (const std::string& line : Lines(run.out)) {
        last = ParseJsonObjectLine(line);
        ASSERT_TRUE(last.has_value()) << line;
        if (TextOf(*last, "event") == "replug_request") request = last;
        if (TextOf(*last, "event") == "phase") phases.push_back(TextOf(*last, "phase"));
    }
    ASSERT_TRUE(request.has_value()) << run.out;
    EXPECT_NE(TextOf(*request, "message").find(kReplugRequest), std::string::npos);
    EXPECT_EQ(NumberOf(*request, "wait_seconds"), 60);
    ASSERT_FALSE(phases.empty());
    EXPECT_EQ(phases.back(), "waiting-for-replug");
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(TextOf(*last, "event"), "end");
    EXPECT_EQ(TextOf(*last, "end"), "replug-stopped");
    EXPECT_EQ(NumberOf(*last, "exit_code"), 12);

    // Nothing after the unanswered erase, not even the reset.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(sim.ReceivedCommands(0), std::vector<std::string>{EraseCommand});
    EXPECT_EQ(sim.State(0), SimState::Bootloader);
}

}  // namespace
