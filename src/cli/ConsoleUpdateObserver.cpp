/*
 * Turns the update procedure's phases into calls on the report. Phase records the phase first,
 * then gives the warning where one is due, and last the text from PhaseNotice. The observer keeps
 * no state of its own beyond the report and the kind of work.
 */
#include "cli/ConsoleUpdateObserver.h"

#include "cli/StopSignals.h"
#include "common/OutsideText.h"
#include "core/ReplugWait.h"

namespace {

// The notice that announces each phase as it starts.
std::string PhaseNotice(UpdatePhase phase, const PhaseFacts& facts) {
    switch (phase) {
        case UpdatePhase::RestartingIntoBootloader:
            return "Asking the device to restart into its bootloader…";
        case UpdatePhase::WaitingForBootloader:
            return "Waiting for the device's bootloader…";
        case UpdatePhase::OpeningBootloader:
            return "Opening the bootloader on " + PrintableText(facts.port) + "…";
        case UpdatePhase::WaitingForReplug:
            return "The device's bootloader does not answer: it is still waiting for the rest of "
                   "an interrupted transfer. Unplug the device and plug it back in; the update "
                   "goes on by itself once it is back (waiting up to " +
                   std::to_string(ReplugWaitMs / 1000) + " s; Ctrl-C leaves it as it is).";
        case UpdatePhase::Erasing:
            return "Erasing the application flash…";
        case UpdatePhase::Writing:
            return "Writing " + std::to_string(facts.blocks) + " blocks…";
        case UpdatePhase::Verifying:
            return "Comparing the device's checksum with the image's…";
        case UpdatePhase::Restarting:
            return "Resetting the device…";
    }
    // A phase without a case above gets an empty text, which Phase still hands to the report.
    return {};
}

}  // namespace

void ConsoleUpdateObserver::Phase(UpdatePhase phase, const PhaseFacts& facts) {
    report_.Phase(phase);
    // Verifying follows the writing, so the progress is finished before the next notice is given.
    // Ended calls ProgressDone too, which covers a run that ends before this phase.
    if (phase == UpdatePhase::Verifying) report_.ProgressDone();
    // From here on the device is without its application firmware.
    if (phase == UpdatePhase::WaitingForBootloader && work_ == Work::Update)
        report_.Notice("UPDATING FIRMWARE - DO NOT POWER DOWN");
    // The user's hand is needed: asked for even when quiet.
    if (phase == UpdatePhase::WaitingForReplug)
        report_.ReplugRequest(PhaseNotice(phase, facts), ReplugWaitMs / 1000);
    else
        report_.Notice(PhaseNotice(phase, facts));
}

// Stops nothing by itself: it answers when asked, and any signal number other than 0 counts as a
// request.
bool ConsoleUpdateObserver::StopRequested() const {
    return StopSignalReceived() != 0;
}
