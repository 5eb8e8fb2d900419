#include "core/UpdateProcedure.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "bootloader/BootloaderExchange.h"
#include "bootloader/Crc16.h"
#include "bootloader/FirmwareImage.h"
#include "core/UpdateMessages.h"
#include "core/UpdateObserver.h"
#include "core/UpdaterCore.h"
#include "serial/Console.h"
#include "serial/Deadline.h"

namespace {

constexpr std::int32_t kBootloaderRestartArgument = 3000;
constexpr std::int32_t kBootloaderWaitMs = 10000;
constexpr std::int32_t kOpenWaitMs = 2000;
// How long after a written update only the checked device's return counts.
constexpr std::int32_t kReturnFollowMs = 15000;
// Between lookups and open attempts: short enough to keep the waits' results
// and deadlines, long enough not to keep a core busy.
constexpr std::int64_t kRetryPauseMs = 20;

void PauseBeforeRetry(Deadline deadline) {
    SleepUntil(NowMilliseconds() + std::min(kRetryPauseMs, MillisecondsUntil(deadline)));
}

// The bootloader on the checked device's USB port; a bootloader elsewhere
// belongs to another device and is not looked at. Without a USB port, any
// one bootloader (two on different ports give -1).
DevicePort WaitForBootloaderPort(DeviceLookup& lookup, const std::string& usbPortPath) {
    const Deadline deadline = DeadlineAfter(kBootloaderWaitMs);
    DevicePort found = lookup.FindDevice(DeviceMode::Bootloader, usbPortPath).Port();
    while (found.number == 0 && !DeadlineReached(deadline)) {
        PauseBeforeRetry(deadline);
        found = lookup.FindDevice(DeviceMode::Bootloader, usbPortPath).Port();
    }
    return found;
}

// Opens the port under the given name, retrying for up to two seconds; only
// the connected state counts, errors of the attempts are ignored.
bool OpenBootloaderPort(ComPort& port, const std::string& name) {
    try {
        port.SetPort(name);
    } catch (...) {
        // Renaming an open port reopens it; the attempts below decide.
    }
    const Deadline deadline = DeadlineAfter(kOpenWaitMs);
    for (;;) {
        try {
            port.Open();
        } catch (...) {
            // Retried until the deadline.
        }
        if (port.Connected()) return true;
        if (DeadlineReached(deadline)) return false;
        PauseBeforeRetry(deadline);
    }
}

std::uint32_t BlockCount(std::size_t imageSize) {
    return static_cast<std::uint32_t>((imageSize + BlockSize - 1) / BlockSize);
}

// Erase, then every block through the RAM buffer. Fills in the failed end,
// or returns true when everything was acknowledged.
bool WriteImage(UpdaterCore& core, FirmwareImage& image, UpdateObserver& observer,
                CommandText& text, UpdateOutcome& outcome) {
    observer.PhaseStarted(UpdatePhase::Erase, "");
    if (!SendAcknowledgedCommand(core, text, EraseCommand, EraseReply)) {
        outcome.end = UpdateEnd::EraseNotAcknowledged;
        return false;
    }
    observer.PhaseStarted(UpdatePhase::Write, std::to_string(outcome.blocks));
    std::array<std::uint8_t, BlockSize> block;
    std::uint32_t flashAddress = FlashStart;
    std::uint64_t written = 0;
    for (std::uint32_t index = 1;; ++index) {
        const auto length = static_cast<std::uint32_t>(image.Read(block.data(), block.size()));
        if (length == 0) return true;
        SendBlock(core, text, block.data(), length);
        bool acknowledged = SendAcknowledgedCommand(core, text, SelectCopySourceCommand, CopyReply);
        if (acknowledged) {
            FormatCopyCommand(text, flashAddress, length);
            acknowledged = SendAcknowledgedCommand(core, text, text.data(), CopyReply);
        }
        if (!acknowledged) {
            outcome.end = UpdateEnd::BlockNotAcknowledged;
            outcome.block = index;
            return false;
        }
        flashAddress += length;
        written += length;
        observer.Progress(written, image.Size(), index, outcome.blocks);
        if (length != BlockSize) return true;
    }
}

// Steps after the bootloader request: find and open the bootloader port,
// write, verify and reset. The reset goes out whenever the port was opened.
UpdateOutcome TransferImage(UpdaterCore& core, FirmwareImage& image, UpdateObserver& observer) {
    UpdateOutcome outcome;
    outcome.blocks = BlockCount(image.Size());
    core.comPort.Close();

    observer.PhaseStarted(UpdatePhase::BootloaderWait, "");
    const DevicePort bootloader =
        WaitForBootloaderPort(core.lookup, core.checkedDevice.usb.portPath);
    if (bootloader.number == 0) {
        outcome.end = UpdateEnd::NoBootloaderPort;
        return outcome;
    }
    if (bootloader.number < 0) {
        outcome.end = UpdateEnd::MultipleBootloaders;
        return outcome;
    }
    outcome.port = bootloader.name;
    observer.PhaseStarted(UpdatePhase::BootloaderOpen, bootloader.name);
    if (!OpenBootloaderPort(core.comPort, bootloader.name)) {
        outcome.end = UpdateEnd::PortNotOpened;
        return outcome;
    }

    CommandText text{};
    if (WriteImage(core, image, observer, text, outcome)) {
        const auto size = static_cast<std::uint32_t>(image.Size());
        observer.PhaseStarted(UpdatePhase::Checksum, "");
        const std::int32_t received = RequestChecksum(core, text, size);
        const std::optional<std::uint32_t> deviceChecksum =
            received < 0 ? std::nullopt
                         : ParseChecksumReply(text.data(), static_cast<std::size_t>(received));
        outcome.imageChecksum = Crc16(image.Memory(), static_cast<std::int32_t>(size));
        outcome.end = UpdateEnd::ChecksumMissing;
        if (deviceChecksum.has_value()) {
            outcome.deviceChecksum = *deviceChecksum;
            outcome.end = outcome.deviceChecksum == outcome.imageChecksum
                              ? UpdateEnd::Complete
                              : UpdateEnd::ChecksumMismatch;
        }
    }
    observer.PhaseStarted(UpdatePhase::Reset, "");
    SendReset(core);
    return outcome;
}

// Another updater holding the device's lock keeps this one off it. A lock
// that cannot be made at all (no usable lock directory) does not stop the
// update: the lock guards against a second updater, not against this one.
bool LockTakenByAnother(UpdaterCore& core) {
    if (core.deviceLock.Held()) return false;
    return core.deviceLock.Acquire(DeviceLockKey(core.checkedDevice)) ==
           DeviceLockOutcome::HeldByAnother;
}

UpdateOutcome EndBeforeRestart(UpdaterCore& core, FirmwareImage& image, UpdateObserver& observer,
                               UpdateEnd end) {
    core.deviceLock.Release();
    UpdateOutcome outcome;
    outcome.end = end;
    outcome.blocks = BlockCount(image.Size());
    observer.ShowError(UpdateErrorCaption, UpdateEndMessage(outcome, UpdateButtonRetry));
    observer.SetUpdateButtonEnabled(true);
    return outcome;
}

}  // namespace

UpdateOutcome RunFirmwareUpdate(UpdaterCore& core, FirmwareImage& image, UpdateObserver& observer) {
    observer.SetUpdateButtonEnabled(false);
    core.AwaitingReturn = false;
    if (LockTakenByAnother(core)) {
        return EndBeforeRestart(core, image, observer, UpdateEnd::UpdateInProgress);
    }
    observer.PhaseStarted(UpdatePhase::RestartRequest, "");
    if (!RequestBootloaderRestart(core, kBootloaderRestartArgument)) {
        return EndBeforeRestart(core, image, observer, UpdateEnd::BootloaderNotEntered);
    }
    observer.ShowUpdating(true);
    observer.ProcessPendingEventsOnce();

    const UpdateOutcome outcome = TransferImage(core, image, observer);
    if (outcome.end == UpdateEnd::Complete) {
        // The lock stays until the connection check finds the device back.
        core.AwaitingReturn = true;
        core.returnDeadline = DeadlineAfter(kReturnFollowMs);
    } else {
        core.deviceLock.Release();
    }

    observer.ShowUpdating(false);
    if (outcome.end != UpdateEnd::Complete) {
        observer.ShowError(UpdateErrorCaption, UpdateEndMessage(outcome, UpdateButtonRetry));
    }
    observer.SetUpdateButtonEnabled(true);
    return outcome;
}
