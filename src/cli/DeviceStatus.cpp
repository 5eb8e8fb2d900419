/*
 * Derives the exit code from the wording of the status text, so a change to that wording changes
 * the code too.
 */
#include "cli/DeviceStatus.h"

#include <string_view>

#include "core/ConnectionCheck.h"

namespace {

constexpr std::string_view kConnectedEnd = " - connected";

bool EndsWith(std::string_view text, std::string_view end) {
    // The size test comes first: for a shorter text the subtraction would wrap around and substr
    // would throw.
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

std::string VersionText(const FirmwareVersion& version) {
    return "v" + std::to_string(version.major) + "." + std::to_string(version.minor);
}

ExitCode StatusExitCode(const std::string& statusText) {
    if (statusText == "MERVIX not detected") return ExitCode::NotDetected;
    if (statusText == "ERROR: Multiple MERVIX found") return ExitCode::MultipleDevices;
    // Tested before the endings, so a bootloader text gives InBootloader whatever it ends with.
    if (statusText.starts_with("MERVIX bootloader on ")) return ExitCode::InBootloader;
    if (statusText.starts_with("MERVIX") && EndsWith(statusText, UpdateInProgressEnd)) {
        return ExitCode::UpdateInProgress;
    }
    if (statusText.starts_with("MERVIX") && EndsWith(statusText, kConnectedEnd)) {
        return ExitCode::Success;
    }
    // Any text not matched above, an empty one included, counts as a failed connection.
    return ExitCode::CannotConnect;
}
