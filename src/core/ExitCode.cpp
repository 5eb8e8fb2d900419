/*
 * Holds two fixed tables about how a command can end: the help text of each exit code, and the
 * order of seriousness by which one end is picked out of several. ExitCodeTable and
 * FailurePriority hand out views of them, and FailureRank turns a code into its position in the
 * second. Both tables are constexpr data at namespace scope, so the functions need no set-up and
 * no lock.
 */
#include "core/ExitCode.h"

#include <algorithm>
#include <array>

namespace {

// The rows stand in ascending order of their numbers, from 0 to 128, because ExitCodeTable
// promises that order and nothing sorts them. The array takes its size from the initializers, so a
// new code needs one row at its place and no count to adjust. A line break inside a text is part
// of it and starts a further indented line in the help.
constexpr std::array kRows{
    ExitCodeRow{ExitCode::Success,
                "status: connected; update: updated and the new version confirmed"},
    ExitCodeRow{ExitCode::NotDetected, "no device found"},
    ExitCodeRow{ExitCode::MultipleDevices, "devices found on two or more ports"},
    ExitCodeRow{ExitCode::CannotConnect,
                "device found, but it cannot be opened or does not answer; or the\n"
                "device list cannot be read"},
    ExitCodeRow{ExitCode::UpToDate, "update: the device is up to date, nothing was written"},
    ExitCodeRow{ExitCode::BootloaderNotEntered, "the device did not restart into its bootloader"},
    ExitCodeRow{ExitCode::NoBootloaderPort, "no bootloader port within 10 s, or several"},
    ExitCodeRow{ExitCode::PortNotOpened, "the bootloader port could not be opened"},
    ExitCodeRow{ExitCode::NotAcknowledged, "the device did not acknowledge the erase or a block"},
    ExitCodeRow{ExitCode::ChecksumFailed,
                "checksum mismatch, or a missing or malformed checksum reply"},
    ExitCodeRow{ExitCode::NotReturned,
                "the device did not come back with the carried version within 15 s"},
    ExitCodeRow{ExitCode::InBootloader,
                "status: the device waits in its bootloader without firmware to run\n"
                "(update writes the firmware); update: stopped while waiting for the\n"
                "device to be unplugged and plugged back in"},
    ExitCodeRow{ExitCode::UpdateInProgress,
                "another window or tool has an update in progress on the device (its\n"
                "port was left alone)"},
    ExitCodeRow{ExitCode::ImageRejected,
                "the image file cannot be used (nothing was sent to any device)"},
    ExitCodeRow{ExitCode::FlashDiffers,
                "verify: the device's flash differs from the image (nothing was\n"
                "written)"},
    ExitCodeRow{ExitCode::NotReplugged,
                "the device's bootloader did not answer, and the device was not unplugged\n"
                "and back in its bootloader within 60 s of the request"},
    ExitCodeRow{ExitCode::PackageNotTrusted,
                "the firmware package is not signed by a trusted certificate, or was\n"
                "altered after signing (nothing was sent to any device)"},
    ExitCodeRow{ExitCode::PackageDoesNotFit,
                "the firmware package is for another model or hardware, or needs another\n"
                "running firmware first (nothing was sent to that device)"},
    ExitCodeRow{ExitCode::Usage, "usage error (nothing was sent to any device)"},
    ExitCodeRow{ExitCode::Internal, "internal error (this program carries no firmware image)"},
    ExitCodeRow{ExitCode::LogNotWritable,
                "the log, the record, the Prometheus file or the registry inventory\n"
                "cannot be written (nothing was sent to any device)"},
    ExitCodeRow{ExitCode::StoppedBySignal,
                "stopped by signal n (130 Ctrl-C, 143 SIGTERM, 129 SIGHUP); during a\n"
                "transfer the device is erased and left waiting in its bootloader"},
};

// Most serious first: a device whose flash may be incomplete, then one left
// in its bootloader (a transfer stopped by a signal leaves its device there
// too), then one that was not touched. An image file that cannot be used
// ends the run before any device is touched, so it never ranks here.
// Every stop by a signal (128 + its number) ranks as StoppedBySignal.
constexpr ExitCode kFailurePriority[] = {
    ExitCode::Internal,
    ExitCode::ChecksumFailed,
    ExitCode::NotAcknowledged,
    ExitCode::NotReturned,
    ExitCode::NotReplugged,
    ExitCode::PortNotOpened,
    ExitCode::NoBootloaderPort,
    ExitCode::InBootloader,
    ExitCode::StoppedBySignal,
    ExitCode::FlashDiffers,
    ExitCode::BootloaderNotEntered,
    ExitCode::UpdateInProgress,
    ExitCode::PackageDoesNotFit,
    ExitCode::CannotConnect,
    ExitCode::NotDetected,
    ExitCode::MultipleDevices,
    ExitCode::UpToDate,
};

}  // namespace

// The span and the texts in its rows point at static data, so a caller may keep them for the whole
// run.
std::span<const ExitCodeRow> ExitCodeTable() {
    return kRows;
}

// The list leaves out some codes, Success and Usage among them, so a caller that walks it must be
// ready to find no match.
std::span<const ExitCode> FailurePriority() {
    return kFailurePriority;
}

int FailureRank(ExitCode code) {
    // A stop by a signal carries 128 plus the signal's number, which the list does not hold.
    // Folding it first lets 130 and 143 both be found as 128, at rank 8.
    if (ToInt(code) > ToInt(ExitCode::StoppedBySignal)) code = ExitCode::StoppedBySignal;
    const auto at = std::find(std::begin(kFailurePriority), std::end(kFailurePriority), code);
    // The rank is the distance from the list's start: 0 for Internal, 16 for UpToDate. A code that
    // is not listed, such as Success, gives the list's length, 17, and so ranks behind every
    // listed one.
    return static_cast<int>(at - std::begin(kFailurePriority));
}
