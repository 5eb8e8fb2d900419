#include <windows.h>

#include "bootloader/FirmwareImage.h"

namespace {
constexpr WORD kImageResourceId = 100;
// RT_RCDATA as a number, so the wide call compiles whatever UNICODE says.
constexpr WORD kRawDataType = 10;
}  // namespace

// The image is the raw-data resource 100 of the executable itself. A loaded
// resource stays mapped for the life of the module, so the span needs no
// owner.
std::span<const std::uint8_t> EmbeddedFirmwareImageBytes() {
    const HMODULE self = GetModuleHandleW(nullptr);
    const HRSRC info =
        FindResourceW(self, MAKEINTRESOURCEW(kImageResourceId), MAKEINTRESOURCEW(kRawDataType));
    if (info == nullptr) return {};
    const HGLOBAL loaded = LoadResource(self, info);
    if (loaded == nullptr) return {};
    const void* bytes = LockResource(loaded);
    const DWORD size = SizeofResource(self, info);
    if (bytes == nullptr || size == 0) return {};
    return {static_cast<const std::uint8_t*>(bytes), size};
}
