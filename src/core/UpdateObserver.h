#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/UpdateEnd.h"

// The steps of an update, in order.
enum class UpdatePhase {
    RestartingIntoBootloader,  // asking the application firmware to restart
    WaitingForBootloader,      // looking for the bootloader's port and opening it
    Erasing,
    Writing,
    Verifying,   // asking for the device's checksum
    Restarting,  // the device was told to reset
};

// "waiting-for-bootloader" and so on, for faces that report phases by name.
std::string_view PhaseName(UpdatePhase phase);

// The finer steps within the phases, for faces that announce each one.
enum class UpdateStep {
    RestartRequest,  // asking the application firmware to restart into its bootloader
    BootloaderWait,  // waiting for the bootloader's port to appear
    BootloaderOpen,  // opening it (detail: the port's name)
    Erase,           // erasing the application flash
    Write,           // writing the blocks (detail: how many)
    Checksum,        // asking for the device's checksum and comparing it
    Reset,           // resetting the device into its new firmware
};

struct UpdateProgress {
    std::uint64_t bytes = 0;  // written so far
    std::uint64_t total = 0;  // bytes in the image
    std::uint32_t block = 0;  // 1-based block just written
    std::uint32_t blocks = 0;
};

// What the update procedure tells its face, on the procedure's own thread.
class UpdateObserver {
  public:
    virtual ~UpdateObserver() = default;

    // Once per phase, as it begins (Erasing again after a failure). From
    // WaitingForBootloader on the device must not lose power until the end.
    virtual void Phase(UpdatePhase phase) = 0;
    // After each block written.
    virtual void Progress(const UpdateProgress& progress) = 0;
    // A step starts. Faces that show only phases and progress need not listen.
    virtual void StepStarted(UpdateStep, const std::string& /*detail*/) {}
    // Once, last.
    virtual void Ended(const UpdateOutcome& outcome) = 0;
    // True once the user has asked the program to stop: the procedure then
    // ends at the next safe point (before the restart request, or after the
    // exchange in flight, erasing what it wrote) with UpdateEnd::Interrupted.
    virtual bool StopRequested() const { return false; }
};
