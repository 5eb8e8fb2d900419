#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bootloader/ImageFault.h"

enum class ImageFormat { Binary, IntelHex, Elf };

// A firmware image file made ready for flash from the application area's
// start, checked before anything is sent. bytes is empty unless problem.Ok().
struct ImageFileContent {
    ImageProblem problem;
    ImageFormat format = ImageFormat::Binary;
    std::vector<std::uint8_t> bytes;
};

// The format a file's name asks for (.bin, .hex, .elf in any case); nullopt
// for any other name.
std::optional<ImageFormat> ImageFormatFromName(const std::string& path);

// Reads file content in a given format into flash bytes and checks them.
ImageFileContent ReadImageContent(ImageFormat format, std::span<const std::uint8_t> content);

// Reads and checks an image file. The format follows the name; a file with
// another name is read as ELF when it has the ELF signature and as Intel HEX
// when it begins with ':'.
ImageFileContent ReadImageFile(const std::string& path);

// The version named by a "MERVIX-FW <major>.<minor>" marker in the image.
struct ImageMarkerVersion {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
};
std::optional<ImageMarkerVersion> FindVersionMarker(std::span<const std::uint8_t> image);
