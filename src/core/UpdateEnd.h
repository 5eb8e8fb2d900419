#pragma once

#include <cstdint>
#include <string>

// How a firmware update ended. Every value but Complete is a failure the
// user is told about.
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
    Interrupted,           // the user asked the program to stop (a signal)
    Complete,              // every block acknowledged and the checksum verified
};

// What a failed update left on the device, for the message that says what
// works next.
enum class DeviceLeft {
    Untouched,       // nothing was erased: the firmware is as it was
    InBootloader,    // its flash erased again and reset: it waits in its bootloader
    EraseUncertain,  // the erase after the failure was not confirmed; reset all the same
    Disconnected,    // the port failed in the middle: the device is away or unreachable
};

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
};
