#include "bootloader/FirmwareImage.h"

// Kept apart from the rest of the image code so that programs which only
// load image files need not link the embedded image.
std::optional<FirmwareImage> FirmwareImage::LoadEmbedded() {
    const std::span<const std::uint8_t> bytes = EmbeddedFirmwareImageBytes();
    if (bytes.empty()) return std::nullopt;
    return FirmwareImage(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}
