/*
 * Shortens waits to whole seconds, dropping the rest: 1999 gives 1.
 */
#include "core/UpdateWaits.h"

std::string WaitText(std::int32_t ms) {
    return std::to_string(ms / 1000) + " s";
}

std::string WaitSentenceText(std::int32_t ms) {
    return std::to_string(ms / 1000) + " seconds";
}
