/*
 * Turns the outcome of one device's update or verification into the words a user reads, and ties
 * each end to its name and exit code. A constant table in enumerator order holds a message
 * function for each end, a brief one, and a window variant where the window needs other words. The
 * entry functions at the bottom pick the row by the outcome's end and call its function with the
 * outcome and retry, the caller's words for trying again. Ends that can leave the device in
 * different states share LeftSentence for that part. Nothing here talks to the device or changes
 * the outcome.
 */
#include "core/UpdateEnd.h"

#include <array>
#include <cstdio>

#include "common/OutsideText.h"
#include "core/RowsInEnumOrder.h"
#include "core/UpdateWaits.h"

namespace {

// The leading space lets this follow a finished sentence. retry must be a clause without a full
// stop: "run the update again" gives "when it shows as connected, run the update again."
std::string ReplugAndRetry(std::string_view retry) {
    return " Unplug the device and plug it in again; when it shows as connected, " +
           std::string(retry) + ".";
}

// digits is a minimum width, filled with zeros: 0x1A2B gives "1A2B" with 4 and "00001A2B" with 8,
// and a larger value is printed in full rather than cut. A 32-bit value needs at most 8 digits, so
// the buffer holds the widths used here with their terminator.
std::string Hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
    return text;
}

// Stands in the table for an end that needs no sentence. It is a function and not a null pointer
// because UpdateEndMessage calls the row's message without checking it.
std::string NoMessage(const UpdateOutcome&, std::string_view) {
    return {};
}

// For ends whose sentence is already in the outcome. It is passed on unchanged, so whoever sets
// detail for these ends must give complete text, with its full stop.
std::string Detail(const UpdateOutcome& outcome, std::string_view) {
    return outcome.detail;
}

// Where the device was left once something had been erased, and what works
// next from there.
std::string LeftSentence(const UpdateOutcome& outcome, std::string_view retry) {
    // A string_view cannot be joined to a std::string with +, hence the copy.
    const std::string again(retry);
    // Each sentence begins with a space because callers append it to a finished one. Untouched is
    // the one case that leaves the switch, since its wording depends on the port and not on retry.
    switch (outcome.left) {
        case DeviceLeft::InBootloader:
            return " What was written has been erased, and the device is waiting in its "
                   "bootloader; " +
                   again + " to write the firmware.";
        case DeviceLeft::EraseUncertain:
            return " The device did not confirm erasing the incomplete firmware and was told to "
                   "restart. If it does not show as waiting in its bootloader, press its reset "
                   "button twice to bring it there; then " +
                   again + " to write the firmware.";
        case DeviceLeft::Disconnected:
            // Once the vector table is in flash, the device may start the new firmware when it is
            // plugged in again, so the sentence names both possible results and asks for a retry
            // only in the second.
            if (outcome.vectorTableWritten) {
                return " The connection to the device was lost after every block had been "
                       "written. Plug it in again; it will show with the new firmware or as "
                       "waiting in its bootloader, and in the latter case " +
                       again + " to write the firmware.";
            }
            // Without the vector table the bootloader is the one result to expect, so the retry is
            // asked for outright.
            return " The connection to the device was lost. Plug it in again; it will show as "
                   "waiting in its bootloader. Then " +
                   again + " to write the firmware.";
        case DeviceLeft::Untouched:
            break;
    }
    // For an untouched device the port tells how far the update came: with none recorded, nothing
    // was sent at all; with one, the device was reached but not erased, so its old firmware starts
    // again.
    if (outcome.port.empty()) return " Nothing was sent to the device.";
    return " Nothing was erased, and the device restarts with the firmware it had.";
}

// Unused parameters stay unnamed, but the signature must remain the one the table's function
// pointers have. retry is left out here because the user has to wait for the other update first.
std::string UpdateInProgress(const UpdateOutcome&, std::string_view) {
    return "Another window or tool is updating this device (update in progress), so nothing "
           "was sent to it. Wait until that update has ended.";
}

std::string BootloaderNotEntered(const UpdateOutcome&, std::string_view) {
    return "Error entering bootloader to upgrade firmware!";
}

// The 10 seconds are plain text, so a change to that wait must be made here by hand.
std::string NoBootloaderPort(const UpdateOutcome&, std::string_view retry) {
    return "The device was asked to restart into its bootloader, but no bootloader port "
           "appeared within 10 seconds. Nothing was written to the device." +
           ReplugAndRetry(retry);
}

// No ReplugAndRetry here: plugging the same devices in again would leave the same choice, so the
// user is asked to leave only one attached.
std::string MultipleBootloaders(const UpdateOutcome&, std::string_view retry) {
    return "More than one device is waiting in its bootloader, so the updater cannot tell "
           "which one to update. Nothing was written. Unplug all devices but one and " +
           std::string(retry) + ".";
}

// The port's name is made printable before it goes into the sentence. More words follow retry
// here, another reason why it must not bring its own full stop. The 2 seconds are plain text too.
std::string PortNotOpened(const UpdateOutcome& outcome, std::string_view retry) {
    return "The bootloader port " + PrintableText(outcome.port) +
           " could not be opened within 2 seconds. Nothing was written to the device. Close "
           "any other program that may be using the port; the device shows as waiting in its "
           "bootloader until it is unplugged, and " +
           std::string(retry) + " from there.";
}

// A missing confirmation does not tell whether the flash was erased, so the sentence claims
// neither and leaves the device's state to LeftSentence.
std::string EraseNotAcknowledged(const UpdateOutcome& outcome, std::string_view retry) {
    return "The device did not confirm erasing its firmware, so the update was stopped." +
           LeftSentence(outcome, retry);
}

// Both numbers are printed as they are stored: block 3 with blocks 120 reads "block 3 of 120".
// Whoever fills the outcome must therefore count blocks the way a user would read them.
std::string BlockNotAcknowledged(const UpdateOutcome& outcome, std::string_view retry) {
    return "The device did not confirm writing block " + std::to_string(outcome.block) + " of " +
           std::to_string(outcome.blocks) + ", so the update was stopped." +
           LeftSentence(outcome, retry);
}

// Both checksums are shown with 8 digits, the device's first. A value of 0x1A2B reads "00001A2B"
// here but "1A2B" in the verification sentences, which ask for 4.
std::string ChecksumMismatch(const UpdateOutcome& outcome, std::string_view retry) {
    return "All blocks were written, but the device's checksum of its flash (" +
           Hex(outcome.deviceChecksum, 8) + ") does not match the firmware image (" +
           Hex(outcome.imageChecksum, 8) + ")." + LeftSentence(outcome, retry);
}

// Kept apart from a mismatch because there is no checksum from the device to print, and the
// written firmware may still be right.
std::string ChecksumMissing(const UpdateOutcome& outcome, std::string_view retry) {
    return "All blocks were written, but the device did not answer the checksum request with "
           "a readable checksum, so the firmware could not be verified." +
           LeftSentence(outcome, retry);
}

std::string InternalError(const UpdateOutcome& outcome, std::string_view retry) {
    // Here detail is a fragment inside parentheses, not a whole sentence as in Detail, and it is
    // made printable first.
    return "The update was stopped by an internal error (" + PrintableText(outcome.detail) + ")." +
           LeftSentence(outcome, retry);
}

// A stop can come at different stages, so only LeftSentence tells the consequence. With left
// Untouched and no port, the whole text is "The update was stopped on request. Nothing was sent to
// the device."
std::string Interrupted(const UpdateOutcome& outcome, std::string_view retry) {
    return "The update was stopped on request." + LeftSentence(outcome, retry);
}

// LeftSentence would be wrong here: its bootloader case says that written data was erased, while
// this stop comes before anything was written.
std::string ReplugStopped(const UpdateOutcome&, std::string_view retry) {
    return "The update was stopped on request while it waited for the device to be unplugged "
           "and plugged back in. Nothing was written; the device is as it was, waiting in its "
           "bootloader. Unplug it, plug it in again, then " +
           std::string(retry) + " to write the firmware.";
}

// The 60 seconds repeat ReplugWaitMs (60000) as plain text, here and in BriefNotReplugged. Change
// all three together.
std::string NotReplugged(const UpdateOutcome&, std::string_view retry) {
    return "The device's bootloader did not answer (it was still waiting for the rest of an "
           "earlier, interrupted transfer), and the device was not back within 60 seconds of "
           "the request to unplug it and plug it back in. Nothing was written. Unplug the device "
           "if it is still plugged in, plug it in again, and when it shows as waiting in its "
           "bootloader, " +
           std::string(retry) + ".";
}

// For this end, returned holds the version the device is running, although it was not restarted
// with new firmware. written may be read only when writtenKnown is true; otherwise the sentence
// says that the image's version is unknown.
std::string UpToDate(const UpdateOutcome& outcome, std::string_view) {
    return "Nothing was written: the device runs " + VersionText(outcome.returned) +
           " and the image is " +
           (outcome.writtenKnown ? VersionText(outcome.written) : "of unknown version") +
           ". To write it anyway (the same or an older version), run \"mervix-update update "
           "--downgrade\".";
}

std::string Updated(const UpdateOutcome& outcome, std::string_view) {
    // With no known image version there is nothing to compare the device's report with, so the
    // sentence repeats the report and does not call it confirmed.
    if (!outcome.writtenKnown) {
        return "Written and verified; the device came back and reports " +
               VersionText(outcome.returned) + ".";
    }
    return "Updated to " + VersionText(outcome.written) + ", confirmed by the device.";
}

// The wait is worded from kReturnWaitMs, so this sentence follows a change of that constant. For
// this end, detail carries the last status text, which is quoted inside the sentence.
std::string NotReturned(const UpdateOutcome& outcome, std::string_view) {
    return "The firmware was written and verified, but the device did not come back on its "
           "application port within " +
           WaitSentenceText(kReturnWaitMs) + " (last status: \"" + outcome.detail +
           "\"). Unplug the device, plug it in again and run \"mervix-update status\" to see its "
           "version.";
}

// written is printed without a look at writtenKnown, so this end may be set only when the image's
// version is known.
std::string WrongVersion(const UpdateOutcome& outcome, std::string_view retry) {
    return "The device came back with firmware " + VersionText(outcome.returned) + " instead of " +
           VersionText(outcome.written) + ". Unplug the device, plug it in again and " +
           std::string(retry) + ".";
}

// One checksum is enough, since for this end the device's equals the image's.
std::string FlashIdentical(const UpdateOutcome& outcome, std::string_view) {
    return "The device's flash holds the image (checksum " + Hex(outcome.imageChecksum, 4) +
           "); nothing was written, and the device was reset.";
}

// The checksum covers only as much flash as the image is long, and the sentence says so: what lies
// beyond the image plays no part in the comparison.
std::string FlashDiffers(const UpdateOutcome& outcome, std::string_view) {
    return "The device's flash differs from the image: its checksum over the image's length is " +
           Hex(outcome.deviceChecksum, 4) + ", the image's " + Hex(outcome.imageChecksum, 4) +
           ". Nothing was written, and the device was reset; run \"mervix-update update "
           "--downgrade\" to write the image.";
}

// Unlike ChecksumMissing, this belongs to a verification, which writes nothing, so there is no
// state for LeftSentence to explain.
std::string VerifyChecksumMissing(const UpdateOutcome&, std::string_view) {
    return "The device did not answer the checksum request with a readable checksum, so its "
           "flash could not be compared with the image. Nothing was written, and the device was "
           "reset. Unplug the device, plug it in again and run \"mervix-update verify\" again.";
}

std::string NoImage(const UpdateOutcome&, std::string_view) {
    return "This program carries no firmware image; rebuild it with one.";
}

// The windows' own sentences where the tool's name one of its commands.

std::string UpToDateInWindow(const UpdateOutcome& outcome, std::string_view) {
    // Holds the same facts as UpToDate and the same condition on writtenKnown, so a change to one
    // usually belongs in the other.
    return "Nothing was written: the device runs " + VersionText(outcome.returned) +
           " and this updater carries " +
           (outcome.writtenKnown ? VersionText(outcome.written) : "a firmware of unknown version") +
           ", which is not newer.";
}

// Differs from NotReturned only in its last sentence, which points to the window and not to a
// command. The wait and the quoted status must stay the same in both.
std::string NotReturnedInWindow(const UpdateOutcome& outcome, std::string_view) {
    return "The firmware was written and verified, but the device did not come back on its "
           "application port within " +
           WaitSentenceText(kReturnWaitMs) + " (last status: \"" + outcome.detail +
           "\"). Unplug the device and plug it in again; the window then shows its version.";
}

// Stops after the reset, where FlashDiffers goes on to name the command that writes the image.
std::string FlashDiffersInWindow(const UpdateOutcome& outcome, std::string_view) {
    return "The device's flash differs from the image: its checksum over the image's length is " +
           Hex(outcome.deviceChecksum, 4) + ", the image's " + Hex(outcome.imageChecksum, 4) +
           ". Nothing was written, and the device was reset.";
}

std::string VerifyChecksumMissingInWindow(const UpdateOutcome&, std::string_view) {
    return "The device did not answer the checksum request with a readable checksum, so its "
           "flash could not be compared with the image. Nothing was written, and the device was "
           "reset.";
}

// Each end in a few words, for the rows.

std::string BriefUpdateInProgress(const UpdateOutcome&) {
    // The brief texts begin in lower case and have no full stop, so that they can stand inside a
    // row. They get no retry, since they tell only what happened.
    return "another updater is updating the device";
}
std::string BriefBootloaderNotEntered(const UpdateOutcome&) {
    return "the device did not restart into its bootloader";
}
std::string BriefNoBootloaderPort(const UpdateOutcome&) {
    return "the device's bootloader did not appear";
}
std::string BriefMultipleBootloaders(const UpdateOutcome&) {
    return "several devices wait in their bootloaders";
}
std::string BriefPortNotOpened(const UpdateOutcome&) {
    return "the bootloader's port could not be opened";
}
std::string BriefEraseNotAcknowledged(const UpdateOutcome&) {
    return "the device did not confirm the erase";
}
// Names the block alone; the total is left to the full message.
std::string BriefBlockNotAcknowledged(const UpdateOutcome& outcome) {
    return "the device did not accept block " + std::to_string(outcome.block);
}
std::string BriefChecksumMismatch(const UpdateOutcome&) {
    return "the written firmware's checksum does not match";
}
std::string BriefChecksumMissing(const UpdateOutcome&) {
    return "the device did not report its checksum";
}
std::string BriefInternalError(const UpdateOutcome&) {
    return "an internal error stopped the update";
}
std::string BriefInterrupted(const UpdateOutcome&) {
    return "stopped on request";
}
std::string BriefReplugStopped(const UpdateOutcome&) {
    return "stopped while waiting for the device to be plugged back in";
}
// Must name the same time as NotReplugged.
std::string BriefNotReplugged(const UpdateOutcome&) {
    return "the device was not plugged back in within 60 seconds";
}
// This end has a brief text although its full message is empty.
std::string BriefComplete(const UpdateOutcome&) {
    return "written and verified";
}
// Uses the version the device reported, not the image's, so it needs no look at writtenKnown and
// also works for an image of unknown version.
std::string BriefUpdated(const UpdateOutcome& outcome) {
    return "updated to " + VersionText(outcome.returned);
}
std::string BriefUpToDate(const UpdateOutcome&) {
    return "already up to date";
}
std::string BriefNotReturned(const UpdateOutcome&) {
    return "the device did not come back after its restart";
}
// Names only the version that came back; the expected one is in the full message.
std::string BriefWrongVersion(const UpdateOutcome& outcome) {
    return "the device came back with " + VersionText(outcome.returned);
}
std::string BriefNoImage(const UpdateOutcome&) {
    return "this updater carries no firmware";
}
// The rows for a rejected image, an unknown image version and the two package ends use Detail as
// their full message, so these brief texts are their only fixed wording in this table.
std::string BriefImageRejected(const UpdateOutcome&) {
    return "the firmware file cannot be used";
}
std::string BriefImageVersionUnknown(const UpdateOutcome&) {
    return "the firmware file's version is unknown";
}
std::string BriefFlashIdentical(const UpdateOutcome&) {
    return "the device holds this firmware";
}
std::string BriefFlashDiffers(const UpdateOutcome&) {
    return "the device's firmware differs";
}
// The same words as BriefChecksumMissing, for the verification's end.
std::string BriefVerifyChecksumMissing(const UpdateOutcome&) {
    return "the device did not report its checksum";
}
std::string BriefPackageNotTrusted(const UpdateOutcome&) {
    return "the firmware package is not trusted";
}
std::string BriefPackageDoesNotFit(const UpdateOutcome&) {
    return "the firmware package is not for this device";
}

// In the order of UpdateEnd.
constexpr std::array kRows{
    UpdateEndRow{UpdateEnd::UpdateInProgress, "update-in-progress", ExitCode::UpdateInProgress,
                 UpdateInProgress, nullptr, BriefUpdateInProgress, true},
    UpdateEndRow{UpdateEnd::BootloaderNotEntered, "bootloader-not-entered",
                 ExitCode::BootloaderNotEntered, BootloaderNotEntered, nullptr,
                 BriefBootloaderNotEntered, false},
    UpdateEndRow{UpdateEnd::NoBootloaderPort, "no-bootloader-port", ExitCode::NoBootloaderPort,
                 NoBootloaderPort, nullptr, BriefNoBootloaderPort, true},
    UpdateEndRow{UpdateEnd::MultipleBootloaders, "multiple-bootloaders", ExitCode::NoBootloaderPort,
                 MultipleBootloaders, nullptr, BriefMultipleBootloaders, true},
    UpdateEndRow{UpdateEnd::PortNotOpened, "port-not-opened", ExitCode::PortNotOpened,
                 PortNotOpened, nullptr, BriefPortNotOpened, true},
    UpdateEndRow{UpdateEnd::EraseNotAcknowledged, "erase-not-acknowledged",
                 ExitCode::NotAcknowledged, EraseNotAcknowledged, nullptr,
                 BriefEraseNotAcknowledged, true},
    UpdateEndRow{UpdateEnd::BlockNotAcknowledged, "block-not-acknowledged",
                 ExitCode::NotAcknowledged, BlockNotAcknowledged, nullptr,
                 BriefBlockNotAcknowledged, true},
    UpdateEndRow{UpdateEnd::ChecksumMismatch, "checksum-mismatch", ExitCode::ChecksumFailed,
                 ChecksumMismatch, nullptr, BriefChecksumMismatch, true},
    UpdateEndRow{UpdateEnd::ChecksumMissing, "checksum-missing", ExitCode::ChecksumFailed,
                 ChecksumMissing, nullptr, BriefChecksumMissing, true},
    UpdateEndRow{UpdateEnd::InternalError, "internal-error", ExitCode::Internal, InternalError,
                 nullptr, BriefInternalError, true},
    // The face that was stopped knows the signal and exits with its code.
    UpdateEndRow{UpdateEnd::Interrupted, "interrupted", ExitCode::StoppedBySignal, Interrupted,
                 nullptr, BriefInterrupted, true},
    // The device is left as it was: waiting in its bootloader.
    UpdateEndRow{UpdateEnd::ReplugStopped, "replug-stopped", ExitCode::InBootloader, ReplugStopped,
                 nullptr, BriefReplugStopped, true},
    UpdateEndRow{UpdateEnd::NotReplugged, "not-replugged", ExitCode::NotReplugged, NotReplugged,
                 nullptr, BriefNotReplugged, true},
    UpdateEndRow{UpdateEnd::Complete, "complete", ExitCode::Success, NoMessage, nullptr,
                 BriefComplete, true},
    UpdateEndRow{UpdateEnd::Updated, "updated", ExitCode::Success, Updated, nullptr, BriefUpdated,
                 true},
    UpdateEndRow{UpdateEnd::UpToDate, "up-to-date", ExitCode::UpToDate, UpToDate, UpToDateInWindow,
                 BriefUpToDate, true},
    UpdateEndRow{UpdateEnd::NotReturned, "not-returned", ExitCode::NotReturned, NotReturned,
                 NotReturnedInWindow, BriefNotReturned, true},
    UpdateEndRow{UpdateEnd::WrongVersion, "wrong-version", ExitCode::NotReturned, WrongVersion,
                 nullptr, BriefWrongVersion, true},
    UpdateEndRow{UpdateEnd::NoImage, "no-image", ExitCode::Internal, NoImage, nullptr, BriefNoImage,
                 true},
    UpdateEndRow{UpdateEnd::ImageRejected, "image-rejected", ExitCode::ImageRejected, Detail,
                 nullptr, BriefImageRejected, true},
    UpdateEndRow{UpdateEnd::ImageVersionUnknown, "image-version-unknown", ExitCode::ImageRejected,
                 Detail, nullptr, BriefImageVersionUnknown, true},
    UpdateEndRow{UpdateEnd::FlashIdentical, "identical", ExitCode::Success, FlashIdentical, nullptr,
                 BriefFlashIdentical, true},
    UpdateEndRow{UpdateEnd::FlashDiffers, "flash-differs", ExitCode::FlashDiffers, FlashDiffers,
                 FlashDiffersInWindow, BriefFlashDiffers, true},
    UpdateEndRow{UpdateEnd::VerifyChecksumMissing, "verify-checksum-missing",
                 ExitCode::ChecksumFailed, VerifyChecksumMissing, VerifyChecksumMissingInWindow,
                 BriefVerifyChecksumMissing, true},
    UpdateEndRow{UpdateEnd::PackageNotTrusted, "package-not-trusted", ExitCode::PackageNotTrusted,
                 Detail, nullptr, BriefPackageNotTrusted, true},
    UpdateEndRow{UpdateEnd::PackageDoesNotFit, "package-does-not-fit", ExitCode::PackageDoesNotFit,
                 Detail, nullptr, BriefPackageDoesNotFit, true},
};

// RowOf finds a row by position, so a new end needs its row at the same place as its enumerator.
// Swapping the rows of Updated and UpToDate, for example, would stop the build here.
static_assert(RowsInEnumOrder<&UpdateEndRow::end>(kRows),
              "one row per end, in the order of UpdateEnd");

}  // namespace

// The table has static lifetime, so the span stays valid while the program runs.
std::span<const UpdateEndRow> UpdateEndTable() {
    return kRows;
}

// The access is bounds-checked: a value beyond the last row throws std::out_of_range and does not
// read past the table.
const UpdateEndRow& RowOf(UpdateEnd end) {
    return kRows.at(static_cast<std::size_t>(end));
}

// The message is called without a null check, so each row must have one. The result is empty for
// Complete, and callers must be ready for that.
std::string UpdateEndMessage(const UpdateOutcome& outcome, std::string_view retry) {
    return RowOf(outcome.end).message(outcome, retry);
}

std::string UpdateEndWindowMessage(const UpdateOutcome& outcome, std::string_view retry) {
    const UpdateEndRow& row = RowOf(outcome.end);
    // A row without a window message falls back to its general one: FlashDiffers gives
    // FlashDiffersInWindow, while FlashIdentical gives the same text as UpdateEndMessage. The
    // parentheses make the call apply to whichever function was chosen.
    return (row.windowMessage != nullptr ? row.windowMessage : row.message)(outcome, retry);
}
