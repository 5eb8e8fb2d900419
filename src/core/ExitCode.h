#pragma once

#include <span>
#include <string_view>

// The exit codes of the command-line tool, one per way a command can end.
// Scripts rely on the numbers; --help lists them from ExitCodeTable().
enum class ExitCode : int {
    Success = 0,               // status: connected; update: updated and confirmed
    NotDetected = 2,           // no device found
    MultipleDevices = 3,       // devices on two or more ports
    CannotConnect = 4,         // found, but the open or the version query failed; or no device list
    UpToDate = 5,              // update: the version rule offers no update
    BootloaderNotEntered = 6,  // the restart request was refused or missed
    NoBootloaderPort = 7,      // no bootloader port within 10 s, or several
    PortNotOpened = 8,         // the bootloader port did not open within 2 s
    NotAcknowledged = 9,       // the erase or a block was not acknowledged
    ChecksumFailed = 10,       // checksum mismatch, missing or malformed reply
    NotReturned = 11,          // no return with the carried version within 15 s
    InBootloader = 12,         // status: the device waits in its bootloader, no firmware runs
    UpdateInProgress = 13,     // another updater holds the device; its port was left alone
    ImageRejected = 14,        // the image file cannot be used; nothing was sent
    FlashDiffers = 15,         // verify: the device's flash differs from the image
    NotReplugged = 16,         // a stuck bootloader was not unplugged and back within 60 s
    PackageNotTrusted = 17,  // the firmware package is unsigned, untrusted or altered; nothing sent
    PackageDoesNotFit = 18,  // the package is for another device or needs another running version
    Usage = 64,              // unknown command or option, extra arguments
    Internal = 70,           // the program itself is broken (no carried image)
    LogNotWritable = 73,     // a file or key the run writes cannot be; nothing sent
    StoppedBySignal = 128,   // plus the signal's number, as shells report it
};

inline int ToInt(ExitCode code) {
    return static_cast<int>(code);
}

// The exit code of a stop by the given signal: 130 for SIGINT.
inline ExitCode ExitCodeOfSignal(int signalNumber) {
    return static_cast<ExitCode>(ToInt(ExitCode::StoppedBySignal) + signalNumber);
}

struct ExitCodeRow {
    ExitCode code;
    // What it means for --help; a line break starts an indented line.
    std::string_view meaning;
};

// Every exit code with its meaning, in ascending order.
std::span<const ExitCodeRow> ExitCodeTable();

// The ends of several devices run at once, most serious first: the run ends
// with the first that any device ended with.
std::span<const ExitCode> FailurePriority();

// The rank of an end in FailurePriority(), lower for the more serious; every
// stop by a signal ranks as one.
int FailureRank(ExitCode code);
