#pragma once

#include <string>

#include "core/UpdateObserver.h"

// The texts of an update as it runs, the same for the single device's view
// and for each device's row.

// The line that names the phase, such as "Erasing the device's firmware…".
std::string PhaseText(UpdatePhase phase);
// "Writing block 3 of 18…".
std::string ProgressLine(const UpdateProgress& progress);
// How far the writing is, 0 to 100.
int ProgressPercent(const UpdateProgress& progress);
// "45%", and from the third block on the time left at the rate measured so
// far: "45% · about 20 s left".
std::string ShareLine(const UpdateProgress& progress);

// Shown from the wait for the bootloader until the end: the device must keep
// its power.
inline constexpr char PowerWarning[] = "UPDATING FIRMWARE - DO NOT POWER DOWN";

// The dialog's text when the window is closed while an update runs.
inline constexpr char CloseRefusedText[] =
    "The firmware update is still running. Closing now would leave the device without working "
    "firmware; the window can be closed when the update has finished.";
