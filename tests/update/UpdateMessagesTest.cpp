#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/UpdateMessages.h"

namespace {

UpdateOutcome Outcome(UpdateEnd end) {
    UpdateOutcome outcome;
    outcome.end = end;
    outcome.port = "/dev/ttyACM3";
    outcome.block = 7;
    outcome.blocks = 18;
    outcome.deviceChecksum = 0x00001A2B;
    outcome.imageChecksum = 0xC3D4;
    return outcome;
}

TEST(UpdateMessages, EveryFailedEndHasItsOwnMessage) {
    const UpdateEnd failed[] = {
        UpdateEnd::BootloaderNotEntered, UpdateEnd::NoBootloaderPort,
        UpdateEnd::MultipleBootloaders,  UpdateEnd::PortNotOpened,
        UpdateEnd::EraseNotAcknowledged, UpdateEnd::BlockNotAcknowledged,
        UpdateEnd::ChecksumMismatch,     UpdateEnd::ChecksumMissing,
    };
    std::set<std::string> seen;
    for (UpdateEnd end : failed) {
        const std::string message = UpdateEndMessage(Outcome(end), UpdateButtonRetry);
        EXPECT_FALSE(message.empty()) << static_cast<int>(end);
        EXPECT_TRUE(seen.insert(message).second) << "repeated: " << message;
    }
    EXPECT_EQ(UpdateEndMessage(Outcome(UpdateEnd::Complete), UpdateButtonRetry), "");
    EXPECT_STREQ(UpdateErrorCaption, "Error");
}

TEST(UpdateMessages, MessagesNameWhatFailed) {
    struct Case {
        UpdateEnd end;
        std::string mentions;
    };
    const Case cases[] = {
        {UpdateEnd::BootloaderNotEntered, "Error entering bootloader to upgrade firmware!"},
        {UpdateEnd::NoBootloaderPort, "10 seconds"},
        {UpdateEnd::PortNotOpened, "/dev/ttyACM3"},
        {UpdateEnd::BlockNotAcknowledged, "block 7 of 18"},
        {UpdateEnd::EraseNotAcknowledged, "erasing"},
        {UpdateEnd::ChecksumMismatch, "00001A2B"},
        {UpdateEnd::ChecksumMismatch, "0000C3D4"},
        {UpdateEnd::ChecksumMissing, "checksum"},
    };
    for (const Case& c : cases) {
        EXPECT_NE(UpdateEndMessage(Outcome(c.end), UpdateButtonRetry).find(c.mentions),
                  std::string::npos)
            << c.mentions;
    }
    EXPECT_EQ(UpdateEndMessage(Outcome(UpdateEnd::BootloaderNotEntered), UpdateButtonRetry),
              "Error entering bootloader to upgrade firmware!");
}

// Every end that can be retried closes with the caller's way to try again:
// the button in the window, the command in the terminal.
TEST(UpdateMessages, RetryAdviceIsTheCallersOwn) {
    const UpdateEnd retried[] = {
        UpdateEnd::NoBootloaderPort,     UpdateEnd::MultipleBootloaders,
        UpdateEnd::PortNotOpened,        UpdateEnd::EraseNotAcknowledged,
        UpdateEnd::BlockNotAcknowledged, UpdateEnd::ChecksumMismatch,
        UpdateEnd::ChecksumMissing,
    };
    struct Face {
        std::string retry;
        std::string otherFace;  // what only the other face's advice names
    };
    const Face faces[] = {
        {UpdateButtonRetry, "mervix-update"},
        {"run \"mervix-update update\" again", "Update Firmware"},
    };
    for (const Face& face : faces) {
        for (UpdateEnd end : retried) {
            const std::string message = UpdateEndMessage(Outcome(end), face.retry);
            EXPECT_TRUE(message.ends_with(" " + face.retry + ".")) << message;
            EXPECT_EQ(message.find(face.otherFace), std::string::npos) << message;
        }
    }
    EXPECT_EQ(UpdateEndMessage(Outcome(UpdateEnd::MultipleBootloaders), UpdateButtonRetry),
              "More than one device is waiting in its bootloader, so the updater cannot tell "
              "which one to update. Nothing was written. Unplug all devices but one and press "
              "\"Update Firmware\" again.");
}

}  // namespace
