#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/UpdateEnd.h"

// The phases of an update, in order.
enum class UpdatePhase {
    RestartingIntoBootloader,  // asking the application firmware to restart
    WaitingForBootloader,      // looking for the bootloader's port
    OpeningBootloader,         // opening the port found
    // The bootloader answered nothing: the user is asked to unplug the device
    // and plug it back in, and the update goes on once it is back.
    WaitingForReplug,
    Erasing,
    Writing,
    Verifying,   // asking for the device's checksum and comparing it
    Restarting,  // the device was told to reset
};

// "waiting-for-bootloader" and so on, for faces that report phases by name.
std::string_view PhaseName(UpdatePhase phase);

// What is known as a phase begins, for faces that name it.
struct PhaseFacts {
    std::string port;          // the bootloader's port, from OpeningBootloader on
    std::uint32_t blocks = 0;  // blocks in the image
};

struct UpdateProgress {
    std::uint64_t bytes = 0;  // written so far
    std::uint64_t total = 0;  // bytes in the image
    std::uint32_t block = 0;  // 1-based block just written
    std::uint32_t blocks = 0;
    // Since the first block was sent: the rate on this port so far.
    std::int64_t elapsedMs = 0;
};

// What the update procedure tells its face, on the procedure's own thread.
class UpdateObserver {
  public:
    virtual ~UpdateObserver() = default;

    // Once per phase, as it begins (Erasing again after a failure). From
    // WaitingForBootloader on the device must not lose power until the end.
    virtual void Phase(UpdatePhase phase, const PhaseFacts& facts) = 0;
    // After each block written.
    virtual void Progress(const UpdateProgress& progress) = 0;
    // Once, last.
    virtual void Ended(const UpdateOutcome& outcome) = 0;
    // True once the user has asked the program to stop: the procedure then
    // ends at the next safe point (before the restart request, or after the
    // exchange in flight, erasing what it wrote) with UpdateEnd::Interrupted;
    // while a replug is awaited, at once with UpdateEnd::ReplugStopped.
    virtual bool StopRequested() const { return false; }
};
