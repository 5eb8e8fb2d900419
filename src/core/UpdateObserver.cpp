/*
 * Maps each update phase to a fixed lower-case, hyphenated name for faces that report phases as
 * text. The names are string literals, so the returned views stay valid for the whole run.
 */
#include "core/UpdateObserver.h"

std::string_view PhaseName(UpdatePhase phase) {
    switch (phase) {
        case UpdatePhase::RestartingIntoBootloader:
            return "restarting-into-bootloader";
        case UpdatePhase::WaitingForBootloader:
            return "waiting-for-bootloader";
        case UpdatePhase::OpeningBootloader:
            return "opening-bootloader";
        case UpdatePhase::WaitingForReplug:
            return "waiting-for-replug";
        case UpdatePhase::Erasing:
            return "erasing";
        case UpdatePhase::Writing:
            return "writing";
        case UpdatePhase::Verifying:
            return "verifying";
        case UpdatePhase::Restarting:
            return "restarting";
    }
    // Reached only by a value outside the enumeration.
    return "unknown";
}
