#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The device's answer to "ver;": "SW " major "." minor ", HW " hardware type.
// A value that could not be read is -1.
struct VersionReply {
    std::int32_t major = -1;
    std::int32_t minor = -1;
    std::int32_t hardwareType = -1;

    bool Complete() const { return major != -1 && minor != -1 && hardwareType != -1; }
};

// Parses the reply line (the bytes before its carriage return).
VersionReply ParseVersionReply(std::string_view reply);

// "-3G" for hardware type 1, "-4G" for 2, nothing for any other type.
std::string ModelSuffix(std::int32_t hardwareType);
