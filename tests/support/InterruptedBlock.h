#pragma once

#include <cstddef>
#include <string>

#include "SimDevice.h"
#include "bootloader/BootloaderCommands.h"

// Of the block an interrupted updater was sending, the bytes that reached
// the device.
inline constexpr std::size_t InterruptedBlockBytes = BlockSize / 4;

// Leaves the device's bootloader as an updater stopped in the middle of a
// block does: the send command of a whole block and InterruptedBlockBytes of
// it go to the port, which is closed once the device has taken the command.
// The bootloader then takes all that comes as the rest of the block until it
// is unplugged. MERVIX_SYSROOT must name the simulator's root. Returns what
// went wrong; empty when done.
std::string LeaveInsideABlock(SimDevice& sim, int device = 0);
