/*
 * Turns an update's phase and counters into the lines shown while it runs, keeping nothing between
 * calls. PhaseText gives each phase a fixed sentence. ShareLine starts from ProgressPercent and
 * adds the time left once enough is written to measure a rate.
 */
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
    // Reached only by a value outside the enumeration; without a default, compilers can warn of an
    // unhandled phase.
    return {};
}

std::string ProgressLine(const UpdateProgress& progress) {
    return "Writing block " + std::to_string(progress.block) + " of " +
           std::to_string(progress.blocks) + "…";
}

int ProgressPercent(const UpdateProgress& progress) {
    // Nothing to write counts as finished, and the division below needs a total above 0.
    if (progress.total == 0) return 100;
    return static_cast<int>(std::min<std::uint64_t>(progress.bytes * 100 / progress.total, 100));
}

namespace {

// Blocks written before the rate is taken as a measure of the rest.
constexpr std::uint32_t kBlocksBeforeEstimate = 3;

std::string TimeLeft(std::uint64_t ms) {
    // Rounds up, as the minutes below do: 59001 ms is 60 s and reads "about 1 min", 61 s reads
    // "about 2 min".
    const std::uint64_t seconds = (ms + 999) / 1000;
    if (seconds < 60)
        return "about " + std::to_string(std::max<std::uint64_t>(seconds, 1)) + " s left";
    return "about " + std::to_string((seconds + 59) / 60) + " min left";
}

}  // namespace

std::string ShareLine(const UpdateProgress& progress) {
    std::string line = std::to_string(ProgressPercent(progress)) + "%";
    if (progress.block >= kBlocksBeforeEstimate && progress.bytes > 0 &&
        progress.bytes < progress.total && progress.elapsedMs > 0) {
        // With 45 of 100 bytes written in 9000 ms, 9000 * 55 / 45 leaves 11000 ms, "about 11 s
        // left". The conditions above keep the divisor from 0 and the subtraction from wrapping.
        const std::uint64_t left =
            progress.elapsedMs * (progress.total - progress.bytes) / progress.bytes;
        line += " · " + TimeLeft(left);
    }
    return line;
}
