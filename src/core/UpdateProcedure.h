#pragma once

#include "core/UpdateEnd.h"

class FirmwareImage;
class UpdateObserver;
class UpdaterCore;

// The firmware update behind the "Update Firmware" button, from the restart
// request to the reset, on the caller's thread. When the last check found the
// device waiting in its bootloader (core.BootloaderPort), there is no restart
// request: the procedure opens that port and writes. The image's blocks go
// out from the second on, the first (the vector table) last; after any
// failure with the port still working the flash is erased again before the
// reset, so the device comes back in its bootloader. A failed end is reported
// through the observer's ShowError (except Interrupted, which the face asked
// for) before the button is enabled again; Complete is returned only when
// every block was acknowledged and the device's checksum matched.
UpdateOutcome RunFirmwareUpdate(UpdaterCore& core, const FirmwareImage& image,
                                UpdateObserver& observer);
