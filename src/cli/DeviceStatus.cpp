#include "cli/DeviceStatus.h"

#include <string_view>

#include "common/TextConvert.h"

namespace {

constexpr std::string_view kConnectedEnd = " - connected";

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

std::string VersionText(const FirmwareVersion& version) {
    return "v" + std::to_string(version.major) + "." + std::to_string(version.minor);
}

ExitCode StatusExitCode(const std::string& statusText) {
    if (statusText == "MERVIX not detected") return ExitCode::NotDetected;
    if (statusText == "ERROR: Multiple MERVIX found") return ExitCode::MultipleDevices;
    if (statusText.starts_with("MERVIX") && EndsWith(statusText, kConnectedEnd)) {
        return ExitCode::Success;
    }
    return ExitCode::CannotConnect;
}

std::optional<FirmwareVersion> ConnectedVersion(const std::string& statusText) {
    if (StatusExitCode(statusText) != ExitCode::Success) return std::nullopt;
    // The model suffix holds no " v", so the first one starts the version.
    const std::string_view text = statusText;
    const auto start = text.find(" v");
    const auto dot = text.find('.', start);
    const auto end = text.find(" on ", start);
    if (start == std::string_view::npos || dot == std::string_view::npos ||
        end == std::string_view::npos || dot > end) {
        return std::nullopt;
    }
    const std::string_view major = text.substr(start + 2, dot - start - 2);
    const std::string_view minor = text.substr(dot + 1, end - dot - 1);
    constexpr std::int32_t kUnread = -1;
    FirmwareVersion version{StrToIntDef(major, kUnread), StrToIntDef(minor, kUnread)};
    if (version.major == kUnread || version.minor == kUnread) return std::nullopt;
    return version;
}
