/*
 * Turns a USB port path into a label to show and numbers to sort by. UsbSocketOf tries the Linux
 * form, then the Windows form, and otherwise falls back to the path as printable text. Each parser
 * gives up at the first port number it cannot read, so a path is never half translated.
 */
#include "discovery/UsbSocket.h"

#include <cctype>
#include <charconv>
#include <optional>

#include "common/OutsideText.h"

namespace {

std::optional<long> NumberOf(std::string_view text) {
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be one number that fits a long: "4x", an empty text and an overflowing
    // value all give nothing.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return {};
    return value;
}

// "1.4" into 1 and 4; nothing unless every part is a number.
std::optional<std::vector<long>> DottedNumbers(std::string_view text) {
    std::vector<long> numbers;
    for (;;) {
        const std::size_t dot = text.find('.');
        // Without a dot, substr takes all that is left. "1." leaves an empty last part, which is
        // no number, so the whole text fails.
        const std::optional<long> number = NumberOf(text.substr(0, dot));
        if (!number) return {};
        numbers.push_back(*number);
        if (dot == std::string_view::npos) return numbers;
        text.remove_prefix(dot + 1);
    }
}

std::string Dotted(const std::vector<long>& numbers, std::size_t from) {
    std::string text;
    for (std::size_t i = from; i < numbers.size(); ++i)
        text += (i == from ? "" : ".") + std::to_string(numbers[i]);
    return text;
}

// "1-1.4": bus 1, then the ports from the root hub.
std::optional<UsbSocket> LinuxSocket(std::string_view path) {
    const std::size_t dash = path.find('-');
    if (dash == std::string_view::npos) return {};
    const std::optional<long> bus = NumberOf(path.substr(0, dash));
    const std::optional<std::vector<long>> ports = DottedNumbers(path.substr(dash + 1));
    if (!bus || !ports) return {};
    UsbSocket socket;
    socket.numbers.push_back(*bus);
    socket.numbers.insert(socket.numbers.end(), ports->begin(), ports->end());
    // Index 0 holds the bus, so the label starts at index 1: "3-1.4" gives the numbers 3, 1, 4 and
    // the label "Port 1.4 on bus 3".
    socket.label = "Port " + Dotted(socket.numbers, 1);
    if (*bus != 1) socket.label += " on bus " + std::to_string(*bus);
    return socket;
}

// "...#USBROOT(0)#USB(1)#USB(4)": the USB(n) parts in order.
std::optional<UsbSocket> WindowsSocket(std::string_view path) {
    constexpr std::string_view kPort = "USB(";
    UsbSocket socket;
    std::size_t at = 0;
    while ((at = path.find(kPort, at)) != std::string_view::npos) {
        // The match counts only at the start of a part, so a longer name that ends in "USB" does
        // not pass for a port.
        if (at > 0 && path[at - 1] != '#') {
            ++at;
            continue;
        }
        const std::size_t close = path.find(')', at);
        if (close == std::string_view::npos) return {};
        const std::optional<long> number =
            NumberOf(path.substr(at + kPort.size(), close - at - kPort.size()));
        if (!number) return {};
        socket.numbers.push_back(*number);
        at = close;
    }
    if (socket.numbers.empty()) return {};
    socket.label = "Port " + Dotted(socket.numbers, 0);
    return socket;
}

}  // namespace

UsbSocket UsbSocketOf(std::string_view usbPortPath) {
    if (std::optional<UsbSocket> socket = LinuxSocket(usbPortPath)) return *socket;
    if (std::optional<UsbSocket> socket = WindowsSocket(usbPortPath)) return *socket;
    return UsbSocket{PrintableText(usbPortPath), {}};
}
