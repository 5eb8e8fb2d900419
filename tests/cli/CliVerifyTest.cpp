// "verify" end to end against the simulated device: the flash compared with
// the image without writing it, the device started again afterwards, and a
// device waiting in its bootloader verified without a restart request.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CliScenario.h"
#include "JsonObject.h"
#include "SimDevice.h"
#include "ToolProcess.h"
#include "bootloader/BootloaderCommands.h"

namespace {

std::vector<std::uint8_t> CarriedImage() {
    std::ifstream file(MERVIX_IMAGE_FILE, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The carried image with one byte of its last block changed, as a raw image file.
class OneByteOff {
  public:
    OneByteOff() {
        char pattern[] = "/tmp/mervix-verify-XXXXXX";
        const int fd = ::mkstemp(pattern);
        if (fd >= 0) ::close(fd);
        path_ = std::string(pattern) + ".bin";
        ::unlink(pattern);
        std::vector<std::uint8_t> bytes = CarriedImage();
        if (bytes.size() > 0x100) bytes[bytes.size() - 0x80] ^= 0x01;
        std::ofstream file(path_, std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    ~OneByteOff() { ::unlink(path_.c_str()); }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

// The commands the device received after the first `skip`, once settled.
std::vector<std::string> CommandsSince(SimDevice& sim, std::size_t skip) {
    const std::vector<std::string> all = sim.ReceivedCommands(0);
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(skip, all.size())), all.end()};
}

// Nothing that changes the flash: no erase, no block sent, no copy.
void ExpectNothingWritten(const std::vector<std::string>& commands) {
    for (const std::string& command : commands) {
        EXPECT_NE(command, EraseCommand);
        EXPECT_NE(command.rfind('S', 0), 0u) << command;
        EXPECT_NE(command.rfind('Y', 0), 0u) << command;
    }
}

bool HasChecksumRequest(const std::vector<std::string>& commands) {
    return std::any_of(commands.begin(), commands.end(),
                       [](const std::string& command) { return command.rfind('Z', 0) == 0; });
}

JsonObject LastEvent(const ToolRun& run) {
    const std::vector<std::string> lines = Lines(run.out);
    if (lines.empty()) return {};
    return ParseJsonObjectLine(lines.back()).value_or(JsonObject{});
}

class CliVerify : public testing::Test {
  protected:
    // One device written with the given image file (the carried one when empty).
    void StartWritten(const std::string& imageFile = {}) {
        sim_ = std::make_unique<SimDevice>(OptionsFor(Running("3.30")));
        ASSERT_TRUE(sim_->Start()) << sim_->Error();
        std::vector<std::string> update = {"update"};
        if (!imageFile.empty()) update.insert(update.end(), {"--image", imageFile});
        const ToolRun written = RunTool(update, sim_->Root());
        ASSERT_EQ(written.exitCode, 0) << written.err;
        ASSERT_TRUE(sim_->WaitState(SimState::Application));
    }

    std::unique_ptr<SimDevice> sim_;
};

TEST_F(CliVerify, IdenticalFlashEndsWithZeroAndTheDeviceRunsItsApplicationAgain) {
    ASSERT_NO_FATAL_FAILURE(StartWritten());
    const std::vector<std::uint8_t> flash = sim_->Flash(0);
    const std::size_t before = SettledCommands(*sim_, 0, 0).size();

    const ToolRun run = RunTool({"--json", "verify"}, sim_->Root());
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.err, "");
    const JsonObject end = LastEvent(run);
    EXPECT_EQ(TextOf(end, "end"), "identical");
    EXPECT_EQ(NumberOf(end, "exit_code"), 0);
    // The device was back with its application before the tool ended.
    EXPECT_EQ(sim_->State(0), SimState::Application);
    EXPECT_EQ(sim_->Version(0), "3.33");
    const std::vector<std::string> commands = CommandsSince(*sim_, before);
    EXPECT_TRUE(HasChecksumRequest(commands));
    // The reset, then the version query of the application that came back.
    const auto reset = std::find(commands.begin(), commands.end(), ResetCommand);
    ASSERT_NE(reset, commands.end());
    EXPECT_NE(std::find(reset, commands.end(), "ver;"), commands.end());
    ExpectNothingWritten(commands);
    EXPECT_EQ(sim_->Flash(0), flash);
}

TEST_F(CliVerify, OneByteDifferentEndsWithFifteenAndLeavesTheFlashAsItWas) {
    const OneByteOff image;
    ASSERT_NO_FATAL_FAILURE(StartWritten(image.Path()));
    const std::vector<std::uint8_t> flash = sim_->Flash(0);

    const ToolRun differs = RunTool({"verify"}, sim_->Root());
    EXPECT_EQ(differs.exitCode, 15) << differs.err;
    EXPECT_NE(differs.err.find("differs from the image"), std::string::npos) << differs.err;
    EXPECT_EQ(sim_->State(0), SimState::Application);
    EXPECT_EQ(sim_->Flash(0), flash);

    // The same flash holds the image file it was written from.
    const ToolRun same = RunTool({"verify", "--image", image.Path()}, sim_->Root());
    EXPECT_EQ(same.exitCode, 0) << same.err;
}

// A device waiting in its bootloader is not asked to restart; the reset after
// the comparison starts a complete application, and leaves a device without
// one in its bootloader, ready for the update that writes it.
TEST_F(CliVerify, DeviceWaitingInItsBootloaderIsVerifiedWithoutARestartRequest) {
    ASSERT_NO_FATAL_FAILURE(StartWritten());
    ASSERT_TRUE(sim_->PressResetTwice(0));
    ASSERT_TRUE(sim_->WaitState(SimState::Bootloader));
    const std::size_t before = SettledCommands(*sim_, 0, 0).size();

    const ToolRun complete = RunTool({"verify"}, sim_->Root());
    EXPECT_EQ(complete.exitCode, 0) << complete.err;
    const std::vector<std::string> commands = CommandsSince(*sim_, before);
    ASSERT_FALSE(commands.empty());
    for (const std::string& command : commands)
        EXPECT_FALSE(command.starts_with("rst boot")) << "a restart request was sent";
    EXPECT_TRUE(HasChecksumRequest(commands));
    ExpectNothingWritten(commands);
    EXPECT_TRUE(sim_->WaitState(SimState::Application));
}

TEST_F(CliVerify, ErasedDeviceStaysInItsBootloaderAndIsWrittenAfterwards) {
    SimOptions options = OptionsFor(Running("3.30"));
    options.deviceStarts[0] = SimStart::Erased;
    sim_ = std::make_unique<SimDevice>(options);
    ASSERT_TRUE(sim_->Start()) << sim_->Error();

    const ToolRun run = RunTool({"--json", "verify"}, sim_->Root());
    EXPECT_EQ(run.exitCode, 15) << run.out;
    EXPECT_EQ(TextOf(LastEvent(run), "end"), "flash-differs");
    ASSERT_TRUE(sim_->WaitState(SimState::Bootloader));
    EXPECT_EQ(sim_->State(0), SimState::Bootloader);

    const ToolRun update = RunTool({"update"}, sim_->Root());
    EXPECT_EQ(update.exitCode, 0) << update.err;
    EXPECT_EQ(sim_->Version(0), "3.33");
}

TEST_F(CliVerify, EveryDeviceAtOnceRanksADifferentFlashAboveOneThatHoldsTheImage) {
    ASSERT_NO_FATAL_FAILURE(StartWritten());
    ASSERT_EQ(sim_->AddDevice(), 1);
    ASSERT_TRUE(sim_->WaitState(SimState::Application, 1));

    const ToolRun run = RunTool({"verify", "--all"}, sim_->Root());
    EXPECT_EQ(run.exitCode, 15) << run.err;
    // The tty names may change hands as the devices restart: the summary
    // names the one each device had when the run began.
    const auto summary = [&run](const std::string& start) {
        for (const std::string& line : Lines(run.out))
            if (line.rfind(start, 0) == 0) return true;
        return false;
    };
    EXPECT_TRUE(summary(sim_->UsbPath(0) + ": holds the image (/dev/ttyACM")) << run.out;
    EXPECT_TRUE(summary(sim_->UsbPath(1) + ": differs from the image (/dev/ttyACM")) << run.out;
    EXPECT_EQ(sim_->State(0), SimState::Application);
    EXPECT_EQ(sim_->State(1), SimState::Application);
}

}  // namespace
