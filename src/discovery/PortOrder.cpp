/*
 * Orders serial port names by number, so that COM9 precedes COM10. KeyOf turns a name into group,
 * number and name, ComparePortNumbers compares these in that order, and SortPorts applies it to
 * whole entries.
 */
#include "discovery/PortOrder.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

#include "common/TextConvert.h"
#include "discovery/DeviceTextParse.h"

namespace {

struct PortKey {
    int group;  // 0 numbered, 1 without a number
    std::int64_t number;
    // Views the caller's text, which must outlive the key.
    std::string_view name;
};

bool IsComName(std::string_view name) {
    return name.size() >= 3 && SameText(name.substr(0, 3), "COM");
}

PortKey KeyOf(std::string_view name) {
    // A COM name never reaches the trailing-number rule: "COM" alone gets number 0 and still sorts
    // among the numbered names.
    if (IsComName(name)) return {0, IntFromText(name.substr(3, 10), 0), name};
    if (const std::optional<std::int32_t> number = TrailingDecimalNumber(name)) {
        return {0, *number, name};
    }
    return {1, 0, name};
}

}  // namespace

int ComparePortNumbers(std::string_view a, std::string_view b) {
    const PortKey ka = KeyOf(a);
    const PortKey kb = KeyOf(b);
    const auto ta = std::tie(ka.group, ka.number, ka.name);
    const auto tb = std::tie(kb.group, kb.number, kb.name);
    if (ta < tb) return -1;
    if (tb < ta) return 1;
    return 0;
}

void SortPorts(std::vector<SerialPortEntry>& ports) {
    std::stable_sort(ports.begin(), ports.end(),
                     [](const SerialPortEntry& a, const SerialPortEntry& b) {
                         return ComparePortNumbers(a.name, b.name) < 0;
                     });
}
