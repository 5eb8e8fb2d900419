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

std::optional<VersionReply> ParseVersionReply(std::string_view reply) {
    std::string_view rest = reply;
    if (const auto at = rest.find(SoftwareTag); at != std::string_view::npos) {
        rest.remove_prefix(at + SoftwareTag.size());
    }
    const std::int32_t major = TakeNumberBefore(rest, ".");
    const std::int32_t minor = TakeNumberBefore(rest, HardwareTag);
    const std::int32_t hardwareType = IntFromText(rest, -1);
    if (major == -1 || minor == -1 || hardwareType == -1) return std::nullopt;
    return VersionReply{{major, minor}, hardwareType};
}
