/*
 * Translates the ends of an update and of a status check into exit codes for scripts and fixed
 * names for machine-readable output. The mappings are plain switches without state, and the
 * returned names are string literals, so the views stay valid for the whole run.
 */
#include "cli/EndCodes.h"

// Related ends share one code: a missing acknowledgement gives 9 whether the erase or a block was
// refused it. The switch has no default, so a compiler can warn when a new UpdateEnd is left out;
// a value without a case ends as Internal.
ExitCode UpdateExitCode(UpdateEnd end) {
    switch (end) {
        case UpdateEnd::UpdateInProgress:
            return ExitCode::UpdateInProgress;
        case UpdateEnd::BootloaderNotEntered:
            return ExitCode::BootloaderNotEntered;
        case UpdateEnd::NoBootloaderPort:
        case UpdateEnd::MultipleBootloaders:
            return ExitCode::NoBootloaderPort;
        case UpdateEnd::PortNotOpened:
            return ExitCode::PortNotOpened;
        case UpdateEnd::EraseNotAcknowledged:
        case UpdateEnd::BlockNotAcknowledged:
            return ExitCode::NotAcknowledged;
        case UpdateEnd::ChecksumMismatch:
        case UpdateEnd::ChecksumMissing:
            return ExitCode::ChecksumFailed;
        case UpdateEnd::Interrupted:  // the caller knows the signal
        case UpdateEnd::Complete:
            return ExitCode::Success;
    }
    return ExitCode::Internal;
}

// Keeps apart what the exit code merges: no-bootloader-port and multiple-bootloaders both go with
// code 7. A new end needs a case here as well as in UpdateExitCode.
std::string_view UpdateEndName(UpdateEnd end) {
    switch (end) {
        case UpdateEnd::UpdateInProgress:
            return "update-in-progress";
        case UpdateEnd::BootloaderNotEntered:
            return "bootloader-not-entered";
        case UpdateEnd::NoBootloaderPort:
            return "no-bootloader-port";
        case UpdateEnd::MultipleBootloaders:
            return "multiple-bootloaders";
        case UpdateEnd::PortNotOpened:
            return "port-not-opened";
        case UpdateEnd::EraseNotAcknowledged:
            return "erase-not-acknowledged";
        case UpdateEnd::BlockNotAcknowledged:
            return "block-not-acknowledged";
        case UpdateEnd::ChecksumMismatch:
            return "checksum-mismatch";
        case UpdateEnd::ChecksumMissing:
            return "checksum-missing";
        case UpdateEnd::Interrupted:
            return "interrupted";
        case UpdateEnd::Complete:
            return "complete";
    }
    return "internal";
}

std::string_view StatusEndName(ExitCode code) {
    switch (code) {
        case ExitCode::Success:
            return "connected";
        case ExitCode::NotDetected:
            return "not-detected";
        case ExitCode::MultipleDevices:
            return "multiple";
        case ExitCode::InBootloader:
            return "bootloader";
        case ExitCode::UpdateInProgress:
            return "update-in-progress";
        // Takes CannotConnect and also codes that no status check gives, so this mapping never
        // yields "internal".
        default:
            return "cannot-connect";
    }
}
