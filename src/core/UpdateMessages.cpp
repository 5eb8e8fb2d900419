/*
 * Turns the outcome of an update into the text its user reads. The end selects the sentence that
 * says what happened, and for ends that can come after an erase, LeftSentence adds the device's
 * state and the next step from there. The caller's retry phrase is set in the middle of sentences,
 * so it has to be an instruction in lower case without a full stop, such as: press "Update
 * Firmware" again.
 */
#include "core/UpdateMessages.h"

#include <cstdio>

namespace {

// Begins with a space because it is appended to a finished sentence; the other tails here do the
// same.
std::string ReplugAndRetry(const std::string& retry) {
    return " Unplug the device and plug it in again; when it shows as connected, " + retry + ".";
}

// digits is a minimum width padded with zeros: 0x1A2B with 8 digits gives 00001A2B. Eight digits
// and the terminator fit the buffer with room to spare.
std::string Hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
    return text;
}

// Where the device was left once something had been erased, and what works
// next from there.
std::string LeftSentence(const UpdateOutcome& outcome, const std::string& retry) {
    switch (outcome.left) {
        case DeviceLeft::InBootloader:
            return " What was written has been erased, and the device is waiting in its "
                   "bootloader; " +
                   retry + " to write the firmware.";
        case DeviceLeft::EraseUncertain:
            return " The device did not confirm erasing the incomplete firmware and was told to "
                   "restart. If it does not show as waiting in its bootloader, press its reset "
                   "button twice to bring it there; then " +
                   retry + " to write the firmware.";
        case DeviceLeft::Disconnected:
            // The vector table's block is sent last, so once it is written the whole image is in
            // flash and a restart may start the new firmware. Without it the erased reset vector
            // keeps the device in its bootloader.
            if (outcome.vectorTableWritten) {
                return " The connection to the device was lost after every block had been "
                       "written. Plug it in again; it will show with the new firmware or as "
                       "waiting in its bootloader, and in the latter case " +
                       retry + " to write the firmware.";
            }
            return " The connection to the device was lost. Plug it in again; it will show as "
                   "waiting in its bootloader. Then " +
                   retry + " to write the firmware.";
        case DeviceLeft::Untouched:
            break;
    }
    // The port is filled in only once a bootloader was found, so an empty one here means a stop
    // before even the restart request.
    if (outcome.port.empty()) return " Nothing was sent to the device.";
    return " Nothing was erased, and the device restarts with the firmware it had.";
}

}  // namespace

std::string UpdateEndMessage(const UpdateOutcome& outcome, const std::string& retry) {
    switch (outcome.end) {
        case UpdateEnd::UpdateInProgress:
            return "Another window or tool is updating this device (update in progress), so "
                   "nothing was sent to it. Wait until that update has ended.";
        case UpdateEnd::BootloaderNotEntered:
            return "Error entering bootloader to upgrade firmware!";
        case UpdateEnd::NoBootloaderPort:
            return "The device was asked to restart into its bootloader, but no bootloader "
                   "port appeared within 10 seconds. Nothing was written to the device." +
                   ReplugAndRetry(retry);
        case UpdateEnd::MultipleBootloaders:
            return "More than one device is waiting in its bootloader, so the updater cannot "
                   "tell which one to update. Nothing was written. Unplug all devices but one "
                   "and " +
                   retry + ".";
        // No reset goes out when the port did not open, so the device stays in its bootloader and
        // can be retried there.
        case UpdateEnd::PortNotOpened:
            return "The bootloader port " + outcome.port +
                   " could not be opened within 2 seconds. Nothing was written to the device. "
                   "Close any other program that may be using the port; the device shows as "
                   "waiting in its bootloader until it is unplugged, and " +
                   retry + " from there.";
        case UpdateEnd::EraseNotAcknowledged:
            return "The device did not confirm erasing its firmware, so the update was "
                   "stopped." +
                   LeftSentence(outcome, retry);
        // The number is the place in the sending order, not in the image: with 4 blocks, the
        // image's first block is sent last and reported as block 4 of 4.
        case UpdateEnd::BlockNotAcknowledged:
            return "The device did not confirm writing block " + std::to_string(outcome.block) +
                   " of " + std::to_string(outcome.blocks) + ", so the update was stopped." +
                   LeftSentence(outcome, retry);
        // The image's checksum has 16 bits, but both are shown with 8 digits so that they can be
        // compared by eye.
        case UpdateEnd::ChecksumMismatch:
            return "All blocks were written, but the device's checksum of its flash (" +
                   Hex(outcome.deviceChecksum, 8) + ") does not match the firmware image (" +
                   Hex(outcome.imageChecksum, 8) + ")." + LeftSentence(outcome, retry);
        case UpdateEnd::ChecksumMissing:
            return "All blocks were written, but the device did not answer the checksum "
                   "request with a readable checksum, so the firmware could not be verified." +
                   LeftSentence(outcome, retry);
        case UpdateEnd::Interrupted:
            return "The update was stopped on request." + LeftSentence(outcome, retry);
        case UpdateEnd::Complete:
            break;
    }
    return {};
}
