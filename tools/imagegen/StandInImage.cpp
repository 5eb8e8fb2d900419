#include "StandInImage.h"

#include <stdexcept>

namespace standin {

namespace {

void PutWord(std::vector<std::uint8_t>& image, std::size_t offset, std::uint32_t word) {
    for (int i = 0; i < 4; ++i) image[offset + i] = static_cast<std::uint8_t>(word >> (8 * i));
}

// Thumb address (bit 0 set) of an even offset inside the body.
std::uint32_t HandlerAt(std::size_t offset) {
    return (FlashStart + static_cast<std::uint32_t>(offset)) | 1u;
}

}  // namespace

bool IsReservedVector(std::size_t index) {
    return (index >= 7 && index <= 10) || index == 13;
}

std::vector<std::uint8_t> Generate(int major, int minor, std::size_t size) {
    if (size < MinimumSize || size % SizeGranule != 0)
        throw std::invalid_argument("image size must be a multiple of 128 and at least 512");
    if (major < 0 || minor < 0) throw std::invalid_argument("version numbers must not be negative");

    std::vector<std::uint8_t> image(size, 0xFF);
    const std::size_t bodyEnd = size - TailLength;

    // Body first: pseudo-random but fixed for a version and size, so different
    // versions differ in content and a rebuild gives identical bytes.
    std::uint32_t state = 0x9E3779B9u ^ (static_cast<std::uint32_t>(major) << 16) ^
                          static_cast<std::uint32_t>(minor) ^ static_cast<std::uint32_t>(size);
    for (std::size_t i = VectorCount * 4; i < bodyEnd; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        image[i] = static_cast<std::uint8_t>(state >> 24);
    }
    // The tail must be exactly TailLength bytes of 0xFF.
    if (image[bodyEnd - 1] == 0xFF) image[bodyEnd - 1] = 0x00;

    const std::string marker = MarkerPrefix + std::to_string(major) + "." + std::to_string(minor);
    for (std::size_t i = 0; i <= marker.size(); ++i)
        image[MarkerOffset + i] = i < marker.size() ? static_cast<std::uint8_t>(marker[i]) : 0;

    // The real reset handler address when the image is large enough to hold
    // it, else one in the middle of the body.
    const std::uint32_t reset = ResetHandler < FlashStart + bodyEnd
                                    ? ResetHandler
                                    : HandlerAt((bodyEnd / 2) & ~std::size_t{1});
    const std::uint32_t defaultHandler = HandlerAt(bodyEnd - 16);
    PutWord(image, 0, InitialStackPointer);
    PutWord(image, 4, reset);
    for (std::size_t v = 2; v < VectorCount; ++v)
        PutWord(image, v * 4, IsReservedVector(v) ? 0 : defaultHandler);
    return image;
}

}  // namespace standin
