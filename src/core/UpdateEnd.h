#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/ExitCode.h"
#include "core/FirmwareVersion.h"

// How an update or a verify ended. The update procedure ends in one of the
// first fourteen, the verify in one of the last three or before the restart;
// the faces reach the others around it (the image chosen, the device's
// return).
enum class UpdateEnd {
    UpdateInProgress,      // another updater holds the device; nothing was sent
    BootloaderNotEntered,  // the application firmware refused or missed the restart request
    NoBootloaderPort,      // no bootloader port within 10 s
    MultipleBootloaders,   // bootloader ports on two or more ports
    PortNotOpened,         // the bootloader port did not open within 2 s
    EraseNotAcknowledged,
    BlockNotAcknowledged,  // the block sent `block`-th of `blocks`
    ChecksumMismatch,      // the device's checksum differs from the image's
    ChecksumMissing,       // no checksum reply, or a short or malformed one
    InternalError,         // something unforeseen stopped the update; detail says what
    Interrupted,           // the user asked the program to stop (a signal)
    // The bootloader answered nothing at all (left in the middle of a block)
    // and the user was asked to unplug the device and plug it back in:
    ReplugStopped,          // the user asked to stop while that was awaited; nothing sent since
    NotReplugged,           // the device was not back in its bootloader within 60 s
    Complete,               // every block acknowledged and the checksum verified
    Updated,                // complete, and the device came back with the version written
    UpToDate,               // the version rule offers no update; nothing was written
    NotReturned,            // complete, but the device did not come back in time
    WrongVersion,           // complete, but the device came back with another version
    NoImage,                // this program carries no image
    ImageRejected,          // the image file cannot be used; detail says why
    ImageVersionUnknown,    // the image file's version is unknown; detail says why
    FlashIdentical,         // verify: the device's checksum equals the image's
    FlashDiffers,           // verify: the device's checksum differs from the image's
    VerifyChecksumMissing,  // verify: no checksum reply, or a short or malformed one
    PackageNotTrusted,  // the firmware package is unsigned, untrusted or altered; detail says why
    PackageDoesNotFit,  // the package is not for this device, or not for what it runs now
};

// What a failed update left on the device, for the message that says what
// works next.
enum class DeviceLeft {
    Untouched,       // nothing was erased: the firmware is as it was
    InBootloader,    // its flash erased again and reset: it waits in its bootloader
    EraseUncertain,  // the erase after the failure was not confirmed; reset all the same
    Disconnected,    // the port failed in the middle: the device is away or unreachable
};

// The end with the facts its message names.
struct UpdateOutcome {
    UpdateEnd end = UpdateEnd::BootloaderNotEntered;
    DeviceLeft left = DeviceLeft::Untouched;
    std::string port;          // the bootloader port, once one was found
    std::uint32_t block = 0;   // 1-based position in the transfer of the block that failed
    std::uint32_t blocks = 0;  // blocks in the image
    // The block holding the vector table (written last) reached the flash:
    // a device that restarts now may start the new firmware.
    bool vectorTableWritten = false;
    std::uint32_t deviceChecksum = 0;
    std::uint16_t imageChecksum = 0;
    // Updated, WrongVersion: the version written; UpToDate: the image's.
    FirmwareVersion written;
    // Updated, WrongVersion: the version the device came back with; UpToDate:
    // the version it runs.
    FirmwareVersion returned;
    bool writtenKnown = true;  // false for an image file of unknown version
    // NotReturned: the last status; InternalError: what failed; image ends:
    // the reason.
    std::string detail;
};

// One row per end: its machine-readable name, the tool's exit code and the
// messages the user reads.
struct UpdateEndRow {
    UpdateEnd end;
    std::string_view name;
    ExitCode exitCode;
    // What happened and what to do next; empty for Complete.
    // retry says how to try again in the face's own terms.
    std::string (*message)(const UpdateOutcome& outcome, std::string_view retry);
    // The same for the windows, where the tool's message sends its user to
    // one of the tool's commands; nullptr where message serves both.
    std::string (*windowMessage)(const UpdateOutcome& outcome, std::string_view retry);
    // What happened in a few words, to follow "Failed: " in a device's row.
    std::string (*brief)(const UpdateOutcome& outcome);
    // True when the message says what to do; a face that can offer more
    // adds its own advice to the others.
    bool namesRemedy;
};

std::span<const UpdateEndRow> UpdateEndTable();
const UpdateEndRow& RowOf(UpdateEnd end);

// RowOf(outcome.end).message(outcome, retry): the tool's message.
std::string UpdateEndMessage(const UpdateOutcome& outcome, std::string_view retry);
// The windows' message: the row's windowMessage where it has one.
std::string UpdateEndWindowMessage(const UpdateOutcome& outcome, std::string_view retry);

// Caption of every update error report.
inline constexpr char UpdateErrorCaption[] = "Error";
