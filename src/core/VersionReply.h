#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/FirmwareVersion.h"

// The device's answer to "ver;": "SW " major "." minor ", HW " hardware type.
struct VersionReply {
    FirmwareVersion version;
    std::int32_t hardwareType = 0;
};

// Parses the reply line (the bytes before its carriage return); nullopt when
// any of the three numbers cannot be read or is -1.
std::optional<VersionReply> ParseVersionReply(std::string_view reply);
