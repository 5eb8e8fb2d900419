#pragma once

#include "core/UpdateEnd.h"

class FirmwareImage;
class UpdateObserver;
class UpdaterCore;

// The firmware update behind the "Update Firmware" button, from the restart
// request to the reset, on the caller's thread. image is freshly loaded (read
// from its start). A failed end is reported through the observer's
// ShowError before the button is enabled again; Complete is returned only
// when every block was acknowledged and the device's checksum matched.
UpdateOutcome RunFirmwareUpdate(UpdaterCore& core, FirmwareImage& image, UpdateObserver& observer);
