#pragma once

// The tool's exit codes, one per way a command can end. Scripts rely on the
// numbers; they are listed in --help and in the README.
enum class ExitCode : int {
    Success = 0,               // status: connected; update: updated and confirmed
    NotDetected = 2,           // no device found
    MultipleDevices = 3,       // devices on two or more ports
    CannotConnect = 4,         // found, but the open or the version query failed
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
    Usage = 64,                // unknown command or option, extra arguments
    Internal = 70,             // the program itself is broken (no carried image)
    // Stopped by a signal: 128 + its number, as shells report it.
};

inline ExitCode StoppedBySignal(int signalNumber) {
    return static_cast<ExitCode>(128 + signalNumber);
}

inline int ToInt(ExitCode code) {
    return static_cast<int>(code);
}
