#include "cli/ConsoleUpdateObserver.h"

#include "cli/StopSignals.h"

void ConsoleUpdateObserver::ShowUpdating(bool visible) {
    if (visible)
        report_.Notice("UPDATING FIRMWARE - DO NOT POWER DOWN");
    else
        report_.ProgressDone();
}

void ConsoleUpdateObserver::Progress(std::uint64_t bytesWritten, std::uint64_t totalBytes,
                                     std::uint32_t block, std::uint32_t blocks) {
    report_.Progress({bytesWritten, totalBytes, block, blocks});
}

void ConsoleUpdateObserver::PhaseStarted(UpdatePhase phase, const std::string& detail) {
    switch (phase) {
        case UpdatePhase::RestartRequest:
            report_.Notice("Asking the device to restart into its bootloader…");
            break;
        case UpdatePhase::BootloaderWait:
            report_.Notice("Waiting for the device's bootloader…");
            break;
        case UpdatePhase::BootloaderOpen:
            report_.Notice("Opening the bootloader on " + detail + "…");
            break;
        case UpdatePhase::Erase:
            report_.Notice("Erasing the application flash…");
            break;
        case UpdatePhase::Write:
            report_.Notice("Writing " + detail + " blocks…");
            break;
        case UpdatePhase::Checksum:
            report_.Notice("Comparing the device's checksum with the image's…");
            break;
        case UpdatePhase::Reset:
            report_.Notice("Resetting the device…");
            break;
    }
}

bool ConsoleUpdateObserver::StopRequested() const {
    return StopSignalReceived() != 0;
}
