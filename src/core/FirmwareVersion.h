#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A firmware version as the device and the carried image state it: major and
// minor, compared as numbers (3.5 is older than 3.30).
struct FirmwareVersion {
    std::int32_t major = 0;
    std::int32_t minor = 0;

    auto operator<=>(const FirmwareVersion&) const = default;
};

// "v3.30": decimal numbers without leading zeros, as every face writes them.
std::string VersionText(const FirmwareVersion& version);

// "3.30": the same without the "v".
std::string VersionNumbers(const FirmwareVersion& version);

// "3.30" (decimal numbers of at most five digits around one dot) as a
// version; nullopt for any other text. Versions written outside the updater
// (a package's metainfo) are read with this.
std::optional<FirmwareVersion> ParseVersionNumbers(std::string_view text);

// The version of the firmware image this program carries, fixed at build time.
inline constexpr FirmwareVersion CarriedFirmwareVersion{MERVIX_FIRMWARE_MAJOR,
                                                        MERVIX_FIRMWARE_MINOR};
