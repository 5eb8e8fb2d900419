#include "cli/ConsoleUpdateObserver.h"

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
