#include "cli/ProgressBar.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string Counts(const UpdateProgress& progress) {
    return std::to_string(progress.block) + "/" + std::to_string(progress.blocks) + "  " +
           std::to_string(progress.bytes) + "/" + std::to_string(progress.total) + " bytes";
}

std::string Bar(std::uint64_t written, std::uint64_t total, std::size_t width) {
    // An empty image has nothing to write, which is all of it.
    const std::size_t filled =
        total == 0 ? width : static_cast<std::size_t>(written * width / total);
    return "[" + std::string(filled, '#') + std::string(width - filled, '.') + "]";
}

}  // namespace

std::string ProgressBarText(const UpdateProgress& progress, int columns) {
    const std::uint64_t written = std::min(progress.bytes, progress.total);
    const std::uint64_t percent = progress.total == 0 ? 100 : written * 100 / progress.total;
    char percentText[8];
    std::snprintf(percentText, sizeof percentText, "%3u%%", static_cast<unsigned>(percent));
    const std::string blocks =
        "block " + std::to_string(progress.block) + "/" + std::to_string(progress.blocks);
    // The last column stays free: a line that fills it makes some terminals
    // wrap, and the next redraw then starts a new line.
    const std::size_t room = columns > 1 ? static_cast<std::size_t>(columns - 1) : 0;
    // Details go first as the room shrinks: the bytes, then the bar.
    const std::string tails[] = {std::string(" ") + percentText + "  block " + Counts(progress),
                                 std::string(" ") + percentText + "  " + blocks};
    const std::size_t minimumBars[] = {10, 5};
    const std::size_t widestBar = std::max<std::size_t>(30, (room + 1) / 3);
    for (std::size_t i = 0; i < 2; ++i) {
        if (room < 2 + minimumBars[i] + tails[i].size()) continue;
        const std::size_t width = std::min(widestBar, room - 2 - tails[i].size());
        return Bar(written, progress.total, width) + tails[i];
    }
    const std::string bare = std::string(percentText) + "  " + blocks;
    if (bare.size() <= room) return bare;
    return percentText;
}

std::string ProgressLineText(const UpdateProgress& progress) {
    return "block " + std::to_string(progress.block) + "/" + std::to_string(progress.blocks) +
           " written: " + std::to_string(progress.bytes) + "/" + std::to_string(progress.total) +
           " bytes";
}
