#pragma once

#include "core/UpdateEnd.h"

class FirmwareImage;
class UpdateObserver;
class UpdaterCore;

// The firmware update, from the restart request to the reset, on the
// caller's thread, starting from the connection the check made. When the
// last check found the device waiting in its bootloader (core.bootloaderPort)
// there is no restart request: the procedure opens that port and writes. The
// device's lock is taken first (UpdateInProgress when another updater holds
// it); it is released on any failure, and after Complete it stays until the
// connection check finds the device back or gives up on it (the check then
// says how the update ended). The image's blocks go out from the
// second on, the first (the vector table) last; after any failure with the
// port still working the flash is erased again before the reset, so the
// device comes back in its bootloader. A bootloader that answers its first
// erase with nothing at all, however long, is still taking an earlier
// transfer's block as data: the observer is told WaitingForReplug, and the
// update goes on from the erase once the device has been unplugged and is
// back in its bootloader on the same USB port (ReplugStopped or NotReplugged
// when it is not). Every step is told to the observer,
// the end last; Complete is returned only when every block was acknowledged
// and the device's checksum matched. Never throws: anything unforeseen, a
// face's observer throwing included, ends the update as InternalError, with
// the device left as after any other failure. The machine is kept awake
// (SleepBlock) from the start until the end has been told.
UpdateOutcome RunFirmwareUpdate(UpdaterCore& core, const FirmwareImage& image,
                                UpdateObserver& observer);

// Checks that the device's flash holds the image without writing it: the
// same way into the bootloader as an update (the lock, the restart request
// unless the device waits in its bootloader already), then the device's
// checksum over the image's length compared with the image's, then the
// reset. Ends FlashIdentical, FlashDiffers, VerifyChecksumMissing or one of
// the update's ends before anything was written. After a restart this
// program asked for, the lock stays until the connection check finds the
// device back, as after an update.
UpdateOutcome RunFlashVerify(UpdaterCore& core, const FirmwareImage& image,
                             UpdateObserver& observer);
