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
    BlockNotAcknowledged,  // block `block` of `blocks`
    ChecksumMismatch,      // the device's checksum differs from the image's
    ChecksumMissing,       // no checksum reply, or a short or malformed one
    Complete,              // every block acknowledged and the checksum verified
};

struct UpdateOutcome {
    UpdateEnd end = UpdateEnd::BootloaderNotEntered;
    std::string port;          // the bootloader port, once one was found
    std::uint32_t block = 0;   // 1-based block that failed
    std::uint32_t blocks = 0;  // blocks in the image
    std::uint32_t deviceChecksum = 0;
    std::uint16_t imageChecksum = 0;
};
