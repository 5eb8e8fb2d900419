/*
 * Turns firmware versions into text and reads them back, refusing any text that is not two plain
 * numbers around a dot.
 */
#include "core/FirmwareVersion.h"

std::string VersionNumbers(const FirmwareVersion& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor);
}

std::string VersionText(const FirmwareVersion& version) {
    return "v" + VersionNumbers(version);
}

namespace {

std::optional<std::int32_t> Number(std::string_view digits) {
    // Five digits reach at most 99999, so the sum below cannot overflow.
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    std::int32_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::optional<FirmwareVersion> ParseVersionNumbers(std::string_view text) {
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const auto major = Number(text.substr(0, dot));
    // The split is at the first dot, so "3.30.1" leaves "30.1" here, which Number refuses for its
    // dot.
    const auto minor = Number(text.substr(dot + 1));
    if (!major || !minor) return std::nullopt;
    return FirmwareVersion{*major, *minor};
}
