#include "core/UpdateMessages.h"

#include <cstdio>

namespace {

std::string ReplugAndRetry(const std::string& retry) {
    return " Unplug the device and plug it in again; when it shows as connected, " + retry + ".";
}

std::string Hex(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
    return text;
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
        case UpdateEnd::PortNotOpened:
            return "The bootloader port " + outcome.port +
                   " could not be opened within 2 seconds. Nothing was written to the device. "
                   "Close any other program that may be using the port." +
                   ReplugAndRetry(retry);
        case UpdateEnd::EraseNotAcknowledged:
            return "The device did not confirm erasing its firmware, so the update was stopped "
                   "and the device was told to restart. Its firmware may now be missing." +
                   ReplugAndRetry(retry);
        case UpdateEnd::BlockNotAcknowledged:
            return "The device did not confirm writing block " + std::to_string(outcome.block) +
                   " of " + std::to_string(outcome.blocks) +
                   ", so the update was stopped and the device was told to restart. Its "
                   "firmware is incomplete." +
                   ReplugAndRetry(retry);
        case UpdateEnd::ChecksumMismatch:
            return "All blocks were written, but the device's checksum of its flash (" +
                   Hex(outcome.deviceChecksum, 8) + ") does not match the firmware image (" +
                   Hex(outcome.imageChecksum, 8) + "). The firmware on the device may be corrupt." +
                   ReplugAndRetry(retry);
        case UpdateEnd::ChecksumMissing:
            return "All blocks were written, but the device did not answer the checksum "
                   "request with a readable checksum, so the update could not be verified." +
                   ReplugAndRetry(retry);
        case UpdateEnd::Complete:
            break;
    }
    return {};
}
