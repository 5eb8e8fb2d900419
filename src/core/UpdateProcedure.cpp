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
// Between lookups and open attempts: short enough to keep the waits' results
// and deadlines, long enough not to keep a core busy.
constexpr std::int64_t kRetryPauseMs = 20;

void PauseBeforeRetry(Deadline deadline) {
    SleepUntil(NowMilliseconds() + std::min(kRetryPauseMs, MillisecondsUntil(deadline)));
}

DevicePort WaitForBootloaderPort(DeviceLookup& lookup) {
    const Deadline deadline = DeadlineAfter(kBootloaderWaitMs);
    DevicePort found = lookup.FindBootloaderPort();
    while (found.number == 0 && !DeadlineReached(deadline)) {
        PauseBeforeRetry(deadline);
        found = lookup.FindBootloaderPort();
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
    const DevicePort bootloader = WaitForBootloaderPort(core.lookup);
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

}  // namespace

UpdateOutcome RunFirmwareUpdate(UpdaterCore& core, FirmwareImage& image, UpdateObserver& observer) {
    observer.SetUpdateButtonEnabled(false);
    observer.PhaseStarted(UpdatePhase::RestartRequest, "");
    if (!RequestBootloaderRestart(core, kBootloaderRestartArgument)) {
        UpdateOutcome outcome;
        outcome.end = UpdateEnd::BootloaderNotEntered;
        outcome.blocks = BlockCount(image.Size());
        observer.ShowError(UpdateErrorCaption, UpdateEndMessage(outcome, UpdateButtonRetry));
        observer.SetUpdateButtonEnabled(true);
        return outcome;
    }
    observer.ShowUpdating(true);
    observer.ProcessPendingEventsOnce();

    const UpdateOutcome outcome = TransferImage(core, image, observer);

    observer.ShowUpdating(false);
    if (outcome.end != UpdateEnd::Complete) {
        observer.ShowError(UpdateErrorCaption, UpdateEndMessage(outcome, UpdateButtonRetry));
    }
    observer.SetUpdateButtonEnabled(true);
    return outcome;
}
