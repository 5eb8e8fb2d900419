#pragma once

#include <cstdint>
#include <string>

// The steps of an update, in their order.
enum class UpdatePhase {
    RestartRequest,  // asking the application firmware to restart into its bootloader
    BootloaderWait,  // waiting for the bootloader's port to appear
    BootloaderOpen,  // opening it (detail: the port's name)
    Erase,           // erasing the application flash
    Write,           // writing the blocks (detail: how many)
    Checksum,        // asking for the device's checksum and comparing it
    Reset,           // resetting the device into its new firmware
};

// What the update procedure needs of its face (the window or the
// command-line tool). Called on the procedure's own thread only.
class UpdateObserver {
  public:
    virtual ~UpdateObserver() = default;

    virtual void SetUpdateButtonEnabled(bool enabled) = 0;
    // Shows or hides the "updating" notice and the progress indication; the
    // progress starts from nothing each time it is shown.
    virtual void ShowUpdating(bool visible) = 0;
    // Lets events that are already pending run once, so the notice is seen.
    virtual void ProcessPendingEventsOnce() = 0;
    // After each block written: bytes written of the image's total, and the
    // 1-based block of the image's blocks. Shown at once, without letting
    // other events run.
    virtual void Progress(std::uint64_t bytesWritten, std::uint64_t totalBytes, std::uint32_t block,
                          std::uint32_t blocks) = 0;
    // A step starts. Faces that show only the progress need not listen.
    virtual void PhaseStarted(UpdatePhase, const std::string& /*detail*/) {}
    // A modal error report with one "OK"; returns when it is dismissed.
    virtual void ShowError(const std::string& caption, const std::string& message) = 0;
    // True once the user has asked the program to stop: the procedure then
    // ends at the next safe point (before the restart request, or after the
    // exchange in flight, erasing what it wrote) with UpdateEnd::Interrupted.
    virtual bool StopRequested() const { return false; }
};
