#include "core/VersionReply.h"

#include "common/TextConvert.h"

namespace {

constexpr std::string_view SoftwareTag = "SW ";
constexpr std::string_view HardwareTag = ", HW ";

// The integer before the first occurrence of separator (-1 when the separator
// is missing or the text is no integer); the rest then starts behind it.
std::int32_t TakeNumberBefore(std::string_view& rest, std::string_view separator) {
    const auto at = rest.find(separator);
    if (at == std::string_view::npos) return -1;
    const std::int32_t value = IntFromText(rest.substr(0, at), -1);
    rest.remove_prefix(at + separator.size());
    return value;
}

}  // namespace

VersionReply ParseVersionReply(std::string_view reply) {
    std::string_view rest = reply;
    if (const auto at = rest.find(SoftwareTag); at != std::string_view::npos) {
        rest.remove_prefix(at + SoftwareTag.size());
    }
    VersionReply parsed;
    parsed.major = TakeNumberBefore(rest, ".");
    parsed.minor = TakeNumberBefore(rest, HardwareTag);
    parsed.hardwareType = IntFromText(rest, -1);
    return parsed;
}

std::string ModelSuffix(std::int32_t hardwareType) {
    switch (hardwareType) {
        case 1:
            return "-3G";
        case 2:
            return "-4G";
        default:
            return {};
    }
}
