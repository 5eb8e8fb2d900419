/*
 * Checks the texts and exit codes that an update's result is turned into. Most tests fill an
 * UpdateOutcome through Outcome, pass it to UpdateEndMessage with a retry advice and look for
 * phrases in the returned text. The phrases depend on the sample values set in Outcome, so the two
 * must change together. The last test leaves messages aside and compares the lookup functions with
 * the tables behind them.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/DeviceState.h"
#include "core/ExitCode.h"
#include "core/UpdateEnd.h"

namespace {

// The window's way to try again.
constexpr char UpdateButtonRetry[] = "press \"Update Firmware\" again";

// Fills the details for whichever end is asked for, so one helper serves all the message tests.
UpdateOutcome Outcome(UpdateEnd end) {
    UpdateOutcome outcome;
    outcome.end = end;
    outcome.port = "/dev/ttyACM3";
    outcome.block = 7;
    outcome.blocks = 18;
    // Both checksums have fewer than eight hex digits, so the expected 00001A2B and 0000C3D4 also
    // prove the padding with zeros.
    outcome.deviceChecksum = 0x00001A2B;
    outcome.imageChecksum = 0xC3D4;
    // Where every failure after the erase leaves a device whose port works.
    outcome.left = DeviceLeft::InBootloader;
    return outcome;
}

TEST(UpdateMessages, EveryFailedEndHasItsOwnMessage) {
    // Written out by hand: a new failing end is covered only once it is added here.
    const UpdateEnd failed[] = {
        UpdateEnd::UpdateInProgress,     UpdateEnd::Interrupted,
        UpdateEnd::BootloaderNotEntered, UpdateEnd::NoBootloaderPort,
        UpdateEnd::MultipleBootloaders,  UpdateEnd::PortNotOpened,
        UpdateEnd::EraseNotAcknowledged, UpdateEnd::BlockNotAcknowledged,
        UpdateEnd::ChecksumMismatch,     UpdateEnd::ChecksumMissing,
        UpdateEnd::ReplugStopped,        UpdateEnd::NotReplugged,
    };
    std::set<std::string> seen;
    for (UpdateEnd end : failed) {
        const std::string message = UpdateEndMessage(Outcome(end), UpdateButtonRetry);
        EXPECT_FALSE(message.empty()) << static_cast<int>(end);
        // insert reports false in second when the text is already in the set, which means two ends
        // share a message.
        EXPECT_TRUE(seen.insert(message).second) << "repeated: " << message;
    }
    // A complete update has nothing to report, so its message is empty.
    EXPECT_EQ(UpdateEndMessage(Outcome(UpdateEnd::Complete), UpdateButtonRetry), "");
    EXPECT_STREQ(UpdateErrorCaption, "Error");
}

TEST(UpdateMessages, MessagesNameWhatFailed) {
    struct Case {
        UpdateEnd end;
        std::string mentions;
    };
    // An end may have several rows, one for each phrase its message must contain; the mismatch has
    // to show both the device's and the image's checksum.
    const Case cases[] = {
        {UpdateEnd::BootloaderNotEntered, "Error entering bootloader to upgrade firmware!"},
        {UpdateEnd::NoBootloaderPort, "10 seconds"},
        {UpdateEnd::PortNotOpened, "/dev/ttyACM3"},
        {UpdateEnd::BlockNotAcknowledged, "block 7 of 18"},
        {UpdateEnd::EraseNotAcknowledged, "erasing"},
        {UpdateEnd::ChecksumMismatch, "00001A2B"},
        {UpdateEnd::ChecksumMismatch, "0000C3D4"},
        {UpdateEnd::ChecksumMissing, "checksum"},
        {UpdateEnd::ReplugStopped, "stopped on request"},
        {UpdateEnd::ReplugStopped, "waiting in its bootloader"},
        {UpdateEnd::NotReplugged, "60 seconds"},
        {UpdateEnd::NotReplugged, "unplug it and plug it back in"},
    };
    for (const Case& c : cases) {
        EXPECT_NE(UpdateEndMessage(Outcome(c.end), UpdateButtonRetry).find(c.mentions),
                  std::string::npos)
            << c.mentions;
    }
    // Compared as a whole, unlike the phrases above: this message carries no retry advice, which
    // is why its end is missing from the retried list in the next test.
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
        UpdateEnd::ChecksumMissing,      UpdateEnd::ReplugStopped,
        UpdateEnd::NotReplugged,
    };
    // Pairs the advice handed in with words only the other caller's advice contains, so a message
    // with fixed wording for one of them fails for the other.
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
            // The leading space makes sure the advice is joined to the sentence before it as a
            // separate word.
            EXPECT_NE(message.find(" " + face.retry), std::string::npos) << message;
            EXPECT_EQ(message.find(face.otherFace), std::string::npos) << message;
        }
    }
    EXPECT_EQ(UpdateEndMessage(Outcome(UpdateEnd::MultipleBootloaders), UpdateButtonRetry),
              "More than one device is waiting in its bootloader, so the updater cannot tell "
              "which one to update. Nothing was written. Unplug all devices but one and press "
              "\"Update Firmware\" again.");
}

// Once anything was erased, the message says where the device was left and
// what works next from there.
TEST(UpdateMessages, FailuresAfterTheEraseSayWhereTheDeviceWaits) {
    // The same end reads differently depending on where the device was left, so left and
    // vectorTableWritten are set for each row over Outcome's defaults. Of the two disconnected
    // rows, the one with the vector table written must allow for the new firmware showing up,
    // while the other promises only the bootloader.
    struct Case {
        UpdateEnd end;
        DeviceLeft left;
        bool vectorTableWritten;
        std::string says;
    };
    const Case cases[] = {
        {UpdateEnd::BlockNotAcknowledged, DeviceLeft::InBootloader, false,
         "the device is waiting in its bootloader; press \"Update Firmware\" again to write the "
         "firmware."},
        {UpdateEnd::ChecksumMismatch, DeviceLeft::InBootloader, false,
         "waiting in its bootloader; press"},
        {UpdateEnd::Interrupted, DeviceLeft::InBootloader, false, "waiting in its bootloader"},
        {UpdateEnd::BlockNotAcknowledged, DeviceLeft::Disconnected, false,
         "Plug it in again; it will show as waiting in its bootloader."},
        {UpdateEnd::ChecksumMissing, DeviceLeft::Disconnected, true,
         "it will show with the new firmware or as waiting in its bootloader"},
        {UpdateEnd::EraseNotAcknowledged, DeviceLeft::EraseUncertain, false,
         "press its reset button twice"},
    };
    for (const Case& c : cases) {
        UpdateOutcome outcome = Outcome(c.end);
        outcome.left = c.left;
        outcome.vectorTableWritten = c.vectorTableWritten;
        const std::string message = UpdateEndMessage(outcome, UpdateButtonRetry);
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        // None of these situations may tell the user to unplug the device, not even those where it
        // is already disconnected.
        EXPECT_EQ(message.find("Unplug the device"), std::string::npos) << message;
    }
}

// One table gives every end its name and exit code: names are unique, and
// every exit code is one --help explains.
TEST(UpdateEndTable, EveryEndHasOneRowWithAUniqueNameAndAKnownExitCode) {
    std::set<std::string> names;
    std::set<int> knownCodes;
    // Collected first, because both loops below check their rows against this set.
    for (const ExitCodeRow& row : ExitCodeTable()) knownCodes.insert(ToInt(row.code));
    for (const UpdateEndRow& row : UpdateEndTable()) {
        // Compares addresses, not contents: the lookup must return the table's own row. A second
        // row for the same end would fail here, as the lookup can return only one of them.
        EXPECT_EQ(&RowOf(row.end), &row);
        EXPECT_TRUE(names.insert(std::string(row.name)).second) << row.name;
        EXPECT_TRUE(knownCodes.contains(ToInt(row.exitCode))) << row.name;
    }
    for (const StateRow& row : StateTable()) {
        EXPECT_EQ(&RowOf(row.kind), &row);
        EXPECT_TRUE(knownCodes.contains(ToInt(row.exitCode))) << row.name;
    }
    // The loops accept any known code, so a row with the wrong one would pass them; these lines
    // pin the pairs that matter one by one.
    EXPECT_EQ(RowOf(UpdateEnd::Complete).exitCode, ExitCode::Success);
    EXPECT_EQ(RowOf(UpdateEnd::ChecksumMismatch).exitCode, ExitCode::ChecksumFailed);
    EXPECT_EQ(RowOf(UpdateEnd::UpdateInProgress).exitCode, ExitCode::UpdateInProgress);
    EXPECT_EQ(RowOf(StateKind::Several).exitCode, ExitCode::MultipleDevices);
    EXPECT_EQ(RowOf(StateKind::Bootloader).exitCode, ExitCode::InBootloader);
    EXPECT_EQ(RowOf(StateKind::UpdateInProgress).exitCode, ExitCode::UpdateInProgress);
    EXPECT_EQ(RowOf(StateKind::RegistryUnreadable).exitCode, ExitCode::CannotConnect);
    // Follows the shell's convention of 128 plus the signal number: signal 2 gives 130. The cast
    // is needed because the code is compared as an ExitCode.
    EXPECT_EQ(ExitCodeOfSignal(2), static_cast<ExitCode>(130));
}

}  // namespace
