/*
 * Pulls USB IDs, serial numbers, port numbers and USB port paths out of device texts. The
 * functions keep no state, and text without the expected marker gives an empty result. Number
 * conversion is left to IntFromText, with a default for text that is not a number.
 */
#include "discovery/DeviceTextParse.h"

#include <string>

#include "common/TextConvert.h"

namespace {

// markerPos must come from a successful find, so that skipping the four marker characters stays
// within the text. In "USB\VID_2341&PID_804D" the marker is at 4, and the characters from 8 on
// give "0x2341".
std::int32_t HexAfter(std::string_view text, std::size_t markerPos) {
    return IntFromText("0x" + std::string(text.substr(markerPos + 4, 4)), 0);
}

}  // namespace

std::optional<UsbIds> ParseInstanceIdUsbIds(std::string_view instanceId) {
    const std::size_t vid = instanceId.find("VID_");
    if (vid == std::string_view::npos) return std::nullopt;
    const std::size_t pid = instanceId.find("PID_");
    if (pid == std::string_view::npos) return std::nullopt;
    return UsbIds{HexAfter(instanceId, vid), HexAfter(instanceId, pid)};
}

std::string ParseInstanceIdSerialNumber(std::string_view instanceId) {
    const std::size_t first = instanceId.find('\\');
    if (first == std::string_view::npos) return {};
    const std::size_t second = instanceId.find('\\', first + 1);
    if (second == std::string_view::npos) return {};
    const std::string_view last = instanceId.substr(second + 1);
    if (last.empty() || last.find('&') != std::string_view::npos ||
        last.find('\\') != std::string_view::npos)
        return {};
    return std::string(last);
}

std::optional<std::int32_t> ParseFriendlyNameComNumber(std::string_view friendlyName) {
    const std::size_t com = friendlyName.find("(COM");
    if (com == std::string_view::npos) return std::nullopt;
    std::string_view digits = friendlyName.substr(com + 4, 10);
    const std::size_t close = digits.find(')');
    // For "(COM12)" the text after the marker is "12)", which leaves "12".
    digits = close == std::string_view::npos ? std::string_view() : digits.substr(0, close);
    return IntFromText(digits, 1);
}

std::optional<std::int32_t> TrailingDecimalNumber(std::string_view name) {
    std::size_t start = name.size();
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
    if (start == name.size()) return std::nullopt;
    // Only digits reach the conversion, so -1 can only mean that it failed, as for a number beyond
    // 32 bits.
    const std::int32_t number = IntFromText(name.substr(start), -1);
    if (number < 0) return std::nullopt;
    return number;
}

std::optional<std::string> ParseUsbLocationPath(std::string_view locationPaths) {
    while (!locationPaths.empty()) {
        const std::size_t end = locationPaths.find('\0');
        std::string_view path = locationPaths.substr(0, end);
        locationPaths =
            end == std::string_view::npos ? std::string_view() : locationPaths.substr(end + 1);
        if (path.find("#USBROOT(") == std::string_view::npos) continue;
        const std::size_t interface = path.rfind("#USBMI(");
        // The interface part is cut only at the very end, with no further "#" after it:
        // "#USB(4)#USBMI(0)" becomes "#USB(4)".
        if (interface != std::string_view::npos && path.back() == ')' &&
            path.find('#', interface + 1) == std::string_view::npos) {
            path = path.substr(0, interface);
        }
        for (const char c : path) {
            // A space is refused as well. A refused character ends the whole search; later paths
            // are not tried.
            if (c < 0x21 || c > 0x7E) return std::nullopt;
        }
        return std::string(path);
    }
    return std::nullopt;
}
