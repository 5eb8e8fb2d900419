#include "window-model/UpdateTexts.h"

#include <algorithm>
#include <cstdint>

std::string PhaseText(UpdatePhase phase) {
    switch (phase) {
        case UpdatePhase::RestartingIntoBootloader:
            return "Asking the device to restart into its bootloader…";
        case UpdatePhase::WaitingForBootloader:
            return "Waiting for the device's bootloader…";
        case UpdatePhase::OpeningBootloader:
            return "Opening the device's bootloader…";
        case UpdatePhase::WaitingForReplug:
            return "Unplug the device and plug it back in…";
        case UpdatePhase::Erasing:
            return "Erasing the device's firmware…";
        case UpdatePhase::Writing:
            return "Writing…";
        case UpdatePhase::Verifying:
            return "Verifying…";
        case UpdatePhase::Restarting:
            return "Restarting the device…";
    }
    return {};
}

std::string ProgressLine(const UpdateProgress& progress) {
    return "Writing block " + std::to_string(progress.block) + " of " +
           std::to_string(progress.blocks) + "…";
}

int ProgressPercent(const UpdateProgress& progress) {
    if (progress.total == 0) return 100;
    return static_cast<int>(std::min<std::uint64_t>(progress.bytes * 100 / progress.total, 100));
}
