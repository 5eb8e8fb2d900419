#include "cli/ConsoleUpdateObserver.h"

#include "cli/StopSignals.h"

void ConsoleUpdateObserver::Phase(UpdatePhase phase) {
    report_.Phase(phase);
    // From here on the device is without its application firmware.
    if (phase == UpdatePhase::WaitingForBootloader && work_ == Work::Update)
        report_.Notice("UPDATING FIRMWARE - DO NOT POWER DOWN");
    if (phase == UpdatePhase::Verifying) report_.ProgressDone();
}

void ConsoleUpdateObserver::StepStarted(UpdateStep step, const std::string& detail) {
    switch (step) {
        case UpdateStep::RestartRequest:
            report_.Notice("Asking the device to restart into its bootloader…");
            break;
        case UpdateStep::BootloaderWait:
            report_.Notice("Waiting for the device's bootloader…");
            break;
        case UpdateStep::BootloaderOpen:
            report_.Notice("Opening the bootloader on " + detail + "…");
            break;
        case UpdateStep::Erase:
            report_.Notice("Erasing the application flash…");
            break;
        case UpdateStep::Write:
            report_.Notice("Writing " + detail + " blocks…");
            break;
        case UpdateStep::Checksum:
            report_.Notice("Comparing the device's checksum with the image's…");
            break;
        case UpdateStep::Reset:
            report_.Notice("Resetting the device…");
            break;
    }
}

bool ConsoleUpdateObserver::StopRequested() const {
    return StopSignalReceived() != 0;
}
