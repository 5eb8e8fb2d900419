#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

// The Windows executable's version information, queried the way the Win32
// version API does: one block whose values are looked up by sub-block path,
// such as "\\VarFileInfo\\Translation" or "\\StringFileInfo\\0C0904E4\\FileVersion".
// The program itself takes the carried version from the build
// (core/FirmwareVersion.h); this reads what the record says, for the checks
// that the two agree.
class VersionResource {
  public:
    virtual ~VersionResource() = default;
    // The value stored under subBlock (matched ignoring case), or nullopt when
    // there is none. Texts are 8-bit and include their terminating zero; the
    // translation table is an array of little-endian 16-bit pairs
    // (LANGID, code page).
    virtual std::optional<std::span<const std::uint8_t>> QueryValue(
        std::string_view subBlock) const = 0;
};

// The executable's own version information; nullptr when it has none.
// Windows only (VersionResourceWin32.cpp).
std::unique_ptr<VersionResource> LoadOwnVersionResource();

struct CarriedVersion {
    std::int32_t major = 0;
    std::int32_t minor = 0;
};

// The integer values of the text before the first "." and of the text
// between the first and the second "."; a missing dot or a part that is not
// an integer gives 0 for that number ("3.33.0.0" is 3.33, "4.05.1.0" is 4.5,
// "3.33" is 3.0, "3" is 0.0).
CarriedVersion ParseFileVersion(std::string_view fileVersion);

// The carried firmware version: FileVersion of the first translation of the
// block. No block, no translation, no FileVersion: 0.0.
CarriedVersion ReadCarriedFirmwareVersion(const VersionResource* info);
