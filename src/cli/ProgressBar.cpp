#include "cli/ProgressBar.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr std::uint64_t kBarWidth = 30;

std::string Counts(const UpdateProgress& progress) {
    return std::to_string(progress.block) + "/" + std::to_string(progress.blocks) + "  " +
           std::to_string(progress.bytesWritten) + "/" + std::to_string(progress.totalBytes) +
           " bytes";
}

}  // namespace

std::string ProgressBarText(const UpdateProgress& progress) {
    // An empty image has nothing to write, which is all of it.
    const std::uint64_t written = std::min(progress.bytesWritten, progress.totalBytes);
    const std::uint64_t filled =
        progress.totalBytes == 0 ? kBarWidth : written * kBarWidth / progress.totalBytes;
    const std::uint64_t percent =
        progress.totalBytes == 0 ? 100 : written * 100 / progress.totalBytes;
    char percentText[8];
    std::snprintf(percentText, sizeof percentText, "%3u%%", static_cast<unsigned>(percent));
    return "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + "] " +
           percentText + "  block " + Counts(progress);
}

std::string ProgressLineText(const UpdateProgress& progress) {
    return "block " + std::to_string(progress.block) + "/" + std::to_string(progress.blocks) +
           " written: " + std::to_string(progress.bytesWritten) + "/" +
           std::to_string(progress.totalBytes) + " bytes";
}
