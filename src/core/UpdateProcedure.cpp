#include "core/UpdateProcedure.h"

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "bootloader/BootloaderExchange.h"
#include "bootloader/FirmwareImage.h"
#include "core/ReplugWait.h"
#include "core/UpdateObserver.h"
#include "core/UpdateWaits.h"
#include "core/UpdaterCore.h"
#include "lock/SleepBlock.h"
#include "serial/Console.h"
#include "serial/Deadline.h"

namespace {

constexpr std::int32_t kBootloaderRestartArgument = 3000;
// Beyond the usual second for the first erase's reply: a slow erase answers
// within it, a bootloader still waiting for the rest of a block never does.
constexpr std::int32_t kLateEraseReplyMs = 2000;
// Between lookups and open attempts: short enough to keep the waits' results
// and deadlines, long enough not to keep a core busy.
constexpr std::int64_t kRetryPauseMs = 20;
// While a watch tells when ports come and go: a look in between all the
// same, for a change the watch cannot see.
constexpr std::int64_t kWatchedRecheckMs = 250;

void Announce(UpdateObserver& observer, UpdatePhase phase, const UpdateOutcome& outcome) {
    observer.Phase(phase, PhaseFacts{outcome.port, outcome.blocks});
}

// What an exception that nobody foresaw says of itself.
std::string FailureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& known) {
        return known.what();
    } catch (...) {
        return "unknown exception";
    }
}

// The first unforeseen failure is the one the user reads about.
void NoteInternalError(UpdateOutcome& outcome) {
    if (outcome.end == UpdateEnd::InternalError) return;
    outcome.end = UpdateEnd::InternalError;
    outcome.detail = FailureText(std::current_exception());
}

void PauseBeforeRetry(Deadline deadline) {
    SleepUntil(NowMilliseconds() + std::min(kRetryPauseMs, MillisecondsUntil(deadline)));
}

// The bootloader on the checked device's USB port; a bootloader elsewhere
// belongs to another device and is not looked at. Without a USB port, any
// one bootloader (two on different ports are Several). Until one is found
// or the time is up, a device list that cannot be read counts as one that
// does not show it yet. Where the registry tells of changes, the wait sleeps
// until ports come or go (looking again at least every kWatchedRecheckMs);
// else it looks again after each pause.
DeviceSearch WaitForBootloader(DeviceLookup& lookup, const std::string& usbPortPath) {
    const Deadline deadline = DeadlineAfter(kBootloaderWaitMs);
    // Watching from before the first lookup: no change can slip in between.
    const std::unique_ptr<DeviceChangeWatch> watch = lookup.WatchChanges(PortChanges::Arrivals);
    DeviceSearch found = lookup.FindDevice(DeviceMode::Bootloader, usbPortPath);
    while ((found.outcome == DeviceSearchOutcome::NotFound ||
            found.outcome == DeviceSearchOutcome::RegistryUnreadable) &&
           !DeadlineReached(deadline)) {
        if (watch)
            watch->WaitForChange(std::min(kWatchedRecheckMs, MillisecondsUntil(deadline)));
        else
            PauseBeforeRetry(deadline);
        found = lookup.FindDevice(DeviceMode::Bootloader, usbPortPath);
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

// The image's block sent in the given position: the second block first and
// the first block (the vector table, with the reset vector at 0x2004) last.
// Until that block is in flash the reset vector stays erased, and a device
// whose reset vector is erased stays in its bootloader when it restarts, so
// a transfer cut short never leaves a half-written application to start.
std::uint32_t BlockInPosition(std::uint32_t position, std::uint32_t blocks) {
    return (position + 1) % blocks;
}

// How the first erase of the bootloader just opened went.
enum class FirstErase {
    Acknowledged,
    NotAcknowledged,      // the erase counts as sent: erased again after the failure
    EndedAwaitingReplug,  // the outcome holds the end; nothing more goes to the device
};

// A bootloader left in the middle of a block by an updater stopped hard
// takes every byte as data until it loses power, so it answers the erase
// with nothing at all, where a slow one answers late. Nothing more is sent
// to it (more bytes would only go into its buffer): the user is asked to
// unplug the device and plug it back in, and the erase goes to the
// bootloader that comes back on the same USB port.
FirstErase EraseFreshBootloader(UpdaterCore& core, UpdateObserver& observer, CommandText& text,
                                UpdateOutcome& outcome) {
    Announce(observer, UpdatePhase::Erasing, outcome);
    const EraseAnswer answer = SendEraseWatchingForSilence(core, text, kLateEraseReplyMs);
    if (answer != EraseAnswer::Silent)
        return answer == EraseAnswer::Acknowledged ? FirstErase::Acknowledged
                                                   : FirstErase::NotAcknowledged;
    core.comPort.Close();
    ReplugWatch watch(core.lookup, core.checkedDevice.usb.portPath);
    Announce(observer, UpdatePhase::WaitingForReplug, outcome);
    const ReplugWait replug =
        watch.Wait(ReplugWaitMs, [&observer] { return observer.StopRequested(); });
    if (replug.end != ReplugWaitEnd::Back) {
        outcome.end = replug.end == ReplugWaitEnd::Stopped ? UpdateEnd::ReplugStopped
                                                           : UpdateEnd::NotReplugged;
        return FirstErase::EndedAwaitingReplug;
    }
    outcome.port = replug.port.name;
    Announce(observer, UpdatePhase::OpeningBootloader, outcome);
    if (!OpenBootloaderPort(core.comPort, replug.port.name)) {
        outcome.end = UpdateEnd::PortNotOpened;
        return FirstErase::EndedAwaitingReplug;
    }
    Announce(observer, UpdatePhase::Erasing, outcome);
    return SendAcknowledgedCommand(core, text, EraseCommand, EraseReply)
               ? FirstErase::Acknowledged
               : FirstErase::NotAcknowledged;
}

// The ends after which a stuck bootloader is left as it is: nothing more
// goes to it, not even the reset (it would only go into its buffer).
bool LeftAwaitingReplug(UpdateEnd end) {
    return end == UpdateEnd::ReplugStopped || end == UpdateEnd::NotReplugged ||
           end == UpdateEnd::PortNotOpened;
}

// Erase, then every block through the RAM buffer. Fills in the failed end,
// or returns true when everything was acknowledged. A stop asked for before
// the erase leaves the flash alone (erased stays false), and so does a
// bootloader that did not come back from the replug asked for (the end is
// one of the replug's).
bool WriteImage(UpdaterCore& core, std::span<const std::uint8_t> image, UpdateObserver& observer,
                CommandText& text, UpdateOutcome& outcome, bool& erased) {
    if (observer.StopRequested()) {
        outcome.end = UpdateEnd::Interrupted;
        return false;
    }
    const FirstErase erase = EraseFreshBootloader(core, observer, text, outcome);
    if (erase == FirstErase::EndedAwaitingReplug) return false;
    erased = true;
    if (erase == FirstErase::NotAcknowledged) {
        outcome.end = UpdateEnd::EraseNotAcknowledged;
        return false;
    }
    Announce(observer, UpdatePhase::Writing, outcome);
    const std::int64_t writingSince = NowMilliseconds();
    std::uint64_t written = 0;
    for (std::uint32_t position = 0; position < outcome.blocks; ++position) {
        if (observer.StopRequested()) {
            outcome.end = UpdateEnd::Interrupted;
            return false;
        }
        const std::uint32_t block = BlockInPosition(position, outcome.blocks);
        const std::uint32_t offset = block * BlockSize;
        const auto length =
            static_cast<std::uint32_t>(std::min<std::size_t>(image.size() - offset, BlockSize));
        SendBlock(core, text, image.data() + offset, length);
        bool acknowledged = SendAcknowledgedCommand(core, text, SelectCopySourceCommand, CopyReply);
        if (acknowledged) {
            FormatCopyCommand(text, FlashStart + offset, length);
            acknowledged = SendAcknowledgedCommand(core, text, text.data(), CopyReply);
        }
        if (!acknowledged) {
            outcome.end = UpdateEnd::BlockNotAcknowledged;
            outcome.block = position + 1;
            return false;
        }
        if (block == 0) outcome.vectorTableWritten = true;
        written += length;
        observer.Progress({written, image.size(), position + 1, outcome.blocks,
                           NowMilliseconds() - writingSince});
    }
    if (observer.StopRequested()) {
        outcome.end = UpdateEnd::Interrupted;
        return false;
    }
    return true;
}

void VerifyChecksum(UpdaterCore& core, const FirmwareImage& image, UpdateObserver& observer,
                    CommandText& text, UpdateOutcome& outcome) {
    const auto size = static_cast<std::uint32_t>(image.Size());
    Announce(observer, UpdatePhase::Verifying, outcome);
    const std::int32_t received = RequestChecksum(core, text, size);
    const std::optional<std::uint32_t> deviceChecksum =
        received < 0 ? std::nullopt
                     : ParseChecksumReply(text.data(), static_cast<std::size_t>(received));
    outcome.imageChecksum = image.Checksum();
    outcome.end = UpdateEnd::ChecksumMissing;
    if (deviceChecksum.has_value()) {
        outcome.deviceChecksum = *deviceChecksum;
        outcome.end = outcome.deviceChecksum == outcome.imageChecksum ? UpdateEnd::Complete
                                                                      : UpdateEnd::ChecksumMismatch;
    }
}

// After a failure with the port still working, the application area is
// erased again before the reset, so that the device comes back in its
// bootloader instead of starting a half-written or unverified image.
void EraseAfterFailure(UpdaterCore& core, UpdateObserver& observer, CommandText& text,
                       UpdateOutcome& outcome) {
    if (!core.comPort.Connected()) {
        outcome.left = DeviceLeft::Disconnected;
        return;
    }
    Announce(observer, UpdatePhase::Erasing, outcome);
    outcome.left = SendAcknowledgedCommand(core, text, EraseCommand, EraseReply)
                       ? DeviceLeft::InBootloader
                       : DeviceLeft::EraseUncertain;
    if (outcome.left == DeviceLeft::InBootloader) outcome.vectorTableWritten = false;
}

// Finds the bootloader's port (or takes the one found waiting) and opens
// it; fills in the failed end and returns false when that does not work.
bool ReachBootloader(UpdaterCore& core, UpdateObserver& observer,
                     const std::string& waitingBootloader, UpdateOutcome& outcome) {
    core.comPort.Close();
    Announce(observer, UpdatePhase::WaitingForBootloader, outcome);

    std::string bootloader = waitingBootloader;
    if (bootloader.empty()) {
        const DeviceSearch found = WaitForBootloader(core.lookup, core.checkedDevice.usb.portPath);
        switch (found.outcome) {
            case DeviceSearchOutcome::Found:
                bootloader = found.device.port.name;
                break;
            case DeviceSearchOutcome::Several:
                outcome.end = UpdateEnd::MultipleBootloaders;
                return false;
            case DeviceSearchOutcome::NotFound:
            case DeviceSearchOutcome::RegistryUnreadable:
                outcome.end = UpdateEnd::NoBootloaderPort;
                return false;
        }
    }
    outcome.port = bootloader;
    Announce(observer, UpdatePhase::OpeningBootloader, outcome);
    if (!OpenBootloaderPort(core.comPort, bootloader)) {
        outcome.end = UpdateEnd::PortNotOpened;
        return false;
    }
    return true;
}

// Steps after the bootloader request (or straight from a device found
// waiting in its bootloader): find and open the bootloader port, write,
// verify and reset. The reset goes out whenever the port was opened.
UpdateOutcome TransferImage(UpdaterCore& core, const FirmwareImage& image, UpdateObserver& observer,
                            const std::string& waitingBootloader) {
    UpdateOutcome outcome;
    outcome.blocks = BlockCount(image.Size());
    if (!ReachBootloader(core, observer, waitingBootloader, outcome)) return outcome;

    CommandText text{};
    bool erased = false;
    try {
        if (WriteImage(core, image.Bytes(), observer, text, outcome, erased)) {
            VerifyChecksum(core, image, observer, text, outcome);
        }
        // A stop asked for while the last exchange failed is what the user sees.
        if (outcome.end != UpdateEnd::Complete && !LeftAwaitingReplug(outcome.end) &&
            observer.StopRequested()) {
            outcome.end = UpdateEnd::Interrupted;
        }
    } catch (...) {
        // Whatever failed, the device is left as after any other failure.
        NoteInternalError(outcome);
    }
    if (LeftAwaitingReplug(outcome.end)) return outcome;
    if (outcome.end != UpdateEnd::Complete && erased) {
        try {
            EraseAfterFailure(core, observer, text, outcome);
        } catch (...) {
            outcome.left = DeviceLeft::EraseUncertain;
            NoteInternalError(outcome);
        }
    }
    try {
        Announce(observer, UpdatePhase::Restarting, outcome);
    } catch (...) {
        NoteInternalError(outcome);
    }
    // The reset goes out whatever the face made of the phase.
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

UpdateOutcome EndBeforeRestart(UpdaterCore& core, const FirmwareImage& image,
                               UpdateObserver& observer, UpdateOutcome outcome) {
    core.deviceLock.Release();
    outcome.blocks = BlockCount(image.Size());
    observer.Ended(outcome);
    return outcome;
}

// Takes the device's lock and, unless the device waits in its bootloader
// already, asks its application to restart into the bootloader. The end
// that stops it there, or nullopt to go on.
std::optional<UpdateEnd> EnterBootloader(UpdaterCore& core, UpdateObserver& observer,
                                         const std::string& waitingBootloader) {
    core.awaitingReturn = false;
    if (LockTakenByAnother(core)) return UpdateEnd::UpdateInProgress;
    // A device found waiting in its bootloader has no console to ask.
    if (!waitingBootloader.empty()) return std::nullopt;
    if (observer.StopRequested()) return UpdateEnd::Interrupted;
    observer.Phase(UpdatePhase::RestartingIntoBootloader, PhaseFacts{});
    if (!RequestBootloaderRestart(core, kBootloaderRestartArgument))
        return UpdateEnd::BootloaderNotEntered;
    return std::nullopt;
}

// After a reset that follows a restart this program asked for: the lock stays
// until the connection check finds the device back.
void AwaitReturn(UpdaterCore& core) {
    core.awaitingReturn = true;
    core.returnDeadline = DeadlineAfter(kReturnWaitMs);
}

UpdateEnd VerifyEnd(UpdateEnd checksumEnd) {
    switch (checksumEnd) {
        case UpdateEnd::Complete:
            return UpdateEnd::FlashIdentical;
        case UpdateEnd::ChecksumMismatch:
            return UpdateEnd::FlashDiffers;
        default:
            return UpdateEnd::VerifyChecksumMissing;
    }
}

// EnterBootloader, with anything unforeseen ending the update before the
// transfer as InternalError.
std::optional<UpdateOutcome> EndBeforeTransfer(UpdaterCore& core, UpdateObserver& observer,
                                               const std::string& waitingBootloader) {
    UpdateOutcome ended;
    try {
        const std::optional<UpdateEnd> refused = EnterBootloader(core, observer, waitingBootloader);
        if (!refused) return std::nullopt;
        ended.end = *refused;
    } catch (...) {
        NoteInternalError(ended);
    }
    return ended;
}

}  // namespace

UpdateOutcome RunFirmwareUpdate(UpdaterCore& core, const FirmwareImage& image,
                                UpdateObserver& observer) {
    // A machine that sleeps in the middle leaves the device half written.
    const SleepBlock awake;
    const std::string waitingBootloader = core.bootloaderPort;
    if (const std::optional<UpdateOutcome> ended =
            EndBeforeTransfer(core, observer, waitingBootloader))
        return EndBeforeRestart(core, image, observer, *ended);

    UpdateOutcome outcome;
    try {
        outcome = TransferImage(core, image, observer, waitingBootloader);
    } catch (...) {
        // Only the wait for the bootloader and its opening run outside the
        // transfer's own guard: nothing was written.
        outcome.blocks = BlockCount(image.Size());
        NoteInternalError(outcome);
    }
    if (outcome.end == UpdateEnd::Complete)
        AwaitReturn(core);
    else
        core.deviceLock.Release();
    observer.Ended(outcome);
    return outcome;
}

UpdateOutcome RunFlashVerify(UpdaterCore& core, const FirmwareImage& image,
                             UpdateObserver& observer) {
    const std::string waitingBootloader = core.bootloaderPort;
    if (const std::optional<UpdateOutcome> ended =
            EndBeforeTransfer(core, observer, waitingBootloader))
        return EndBeforeRestart(core, image, observer, *ended);

    UpdateOutcome outcome;
    outcome.blocks = BlockCount(image.Size());
    if (ReachBootloader(core, observer, waitingBootloader, outcome)) {
        CommandText text{};
        VerifyChecksum(core, image, observer, text, outcome);
        outcome.end = VerifyEnd(outcome.end);
        // Nothing was written: the reset starts whatever application the
        // flash holds, and a device whose reset vector is erased stays in
        // its bootloader as it was.
        Announce(observer, UpdatePhase::Restarting, outcome);
        SendReset(core);
    }
    const bool restartedByUs = waitingBootloader.empty() && !outcome.port.empty();
    if (restartedByUs)
        AwaitReturn(core);
    else
        core.deviceLock.Release();
    observer.Ended(outcome);
    return outcome;
}
