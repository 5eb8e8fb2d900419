#include "core/VersionResource.h"

#include <cstdio>
#include <string>

#include "common/TextConvert.h"

CarriedVersion ParseFileVersion(std::string_view fileVersion) {
    CarriedVersion version;
    const auto firstDot = fileVersion.find('.');
    if (firstDot == std::string_view::npos) return version;
    version.major = IntFromText(fileVersion.substr(0, firstDot), 0);
    const auto secondDot = fileVersion.find('.', firstDot + 1);
    if (secondDot == std::string_view::npos) return version;
    version.minor = IntFromText(fileVersion.substr(firstDot + 1, secondDot - firstDot - 1), 0);
    return version;
}

CarriedVersion ReadCarriedFirmwareVersion(const VersionResource* info) {
    if (info == nullptr) return {};

    // Only the first translation entry counts. A table too short to hold one
    // entry is treated as missing.
    const auto translation = info->QueryValue("\\VarFileInfo\\Translation");
    if (!translation || translation->size() < 4) return {};
    const auto& t = *translation;
    const unsigned language = t[0] | (t[1] << 8);
    const unsigned codePage = t[2] | (t[3] << 8);

    char subBlock[64];
    std::snprintf(subBlock, sizeof subBlock, "\\StringFileInfo\\%04X%04X\\FileVersion", language,
                  codePage);
    const auto value = info->QueryValue(subBlock);
    if (!value) return {};

    // The text ends at its terminating zero, or at the end of the value when
    // a damaged record has none.
    std::string text;
    for (const std::uint8_t byte : *value) {
        if (byte == 0) break;
        text.push_back(static_cast<char>(byte));
    }
    return ParseFileVersion(text);
}
