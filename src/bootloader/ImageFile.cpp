/*
 * Turns a firmware file into the flat bytes for the flash, or into a problem that says why not.
 * ReadImageFile checks the file, settles the format and hands the content to ReadImageContent,
 * which checks a raw binary directly and takes HEX and ELF content through their readers and then
 * LayOutSegments. On each of these paths the bytes stay empty when a problem is set.
 * FindVersionMarker stands apart and searches image bytes already in memory.
 */
#include "bootloader/ImageFile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "bootloader/ElfReader.h"
#include "bootloader/ImageLayout.h"
#include "bootloader/IntelHexReader.h"
#include "common/FileByName.h"

namespace {

// No image for the device comes near this, even an ELF file with its debug
// information; a larger file is refused before it is read into memory.
constexpr std::uintmax_t LargestFile = 128u * 1024 * 1024;

ImageFileContent Refused(ImageFault fault, std::string message) {
    ImageFileContent content;
    content.problem = ImageProblem{fault, std::move(message)};
    return content;
}

// The reader's problem is passed on before any layout is tried, so the first problem found is the
// one reported. The format keeps its default here; ReadImageContent fills it in.
ImageFileContent FromSegments(ImageProblem problem, std::span<const LoadSegment> segments) {
    if (!problem.Ok()) return ImageFileContent{std::move(problem), {}, {}};
    FlashBytes flash = LayOutSegments(segments);
    if (!flash.problem.Ok()) return ImageFileContent{std::move(flash.problem), {}, {}};
    return ImageFileContent{{}, {}, std::move(flash.bytes)};
}

// Reads up to five digits and leaves at behind them. Five digits cannot overflow value; 65535 is
// accepted, 65536 is not. A sixth digit is left unread for the caller to reject. Leading zeros
// vanish, so "05" gives 5.
std::optional<std::uint16_t> MarkerNumber(std::string_view text, std::size_t& at) {
    const std::size_t begin = at;
    std::uint32_t value = 0;
    while (at < text.size() && at - begin < 5 && std::isdigit(static_cast<unsigned char>(text[at])))
        value = value * 10 + static_cast<std::uint32_t>(text[at++] - '0');
    if (at == begin || value > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

}  // namespace

// Only the last extension counts, in any letter case: "a.hex.BIN" is Binary. A file named just
// ".bin" has no extension by the rules of std::filesystem and gives nullopt.
std::optional<ImageFormat> ImageFormatFromName(const std::string& path) {
    std::u8string extension = PathByName(path).extension().u8string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](char8_t c) {
        return static_cast<char8_t>(std::tolower(static_cast<unsigned char>(c)));
    });
    if (extension == u8".bin") return ImageFormat::Binary;
    if (extension == u8".hex") return ImageFormat::IntelHex;
    if (extension == u8".elf") return ImageFormat::Elf;
    return std::nullopt;
}

ImageFileContent ReadImageContent(ImageFormat format, std::span<const std::uint8_t> content) {
    ImageFileContent result;
    switch (format) {
        case ImageFormat::Binary:
            result.problem = CheckFlashImage(content);
            if (result.problem.Ok()) result.bytes.assign(content.begin(), content.end());
            break;
        case ImageFormat::IntelHex: {
            // Only the problem is moved out; hex must outlive the call because FromSegments sees
            // its segments through a span.
            HexReadResult hex = ReadIntelHex(content);
            result = FromSegments(std::move(hex.problem), hex.segments);
            break;
        }
        case ImageFormat::Elf: {
            ElfReadResult elf = ReadElf(content);
            result = FromSegments(std::move(elf.problem), elf.segments);
            break;
        }
    }
    // Set last because FromSegments replaces the whole result. A refused image therefore also
    // carries its format.
    result.format = format;
    return result;
}

ImageFileContent ReadImageFile(const std::string& path) {
    const std::filesystem::path filePath = PathByName(path);
    std::error_code error;
    // With an error_code this returns false instead of throwing, so a missing file, a directory
    // and an unreachable path all end in this refusal.
    if (!std::filesystem::is_regular_file(filePath, error))
        return Refused(ImageFault::Unreadable, "The file does not exist or is not a regular file.");
    const std::uintmax_t size = std::filesystem::file_size(filePath, error);
    if (error) return Refused(ImageFault::Unreadable, "The file's size cannot be read.");
    if (size > LargestFile)
        return Refused(ImageFault::TooLarge, "The file is " + std::to_string(size) +
                                                 " bytes long, far more than any image for the "
                                                 "device.");
    std::ifstream file(filePath, std::ios::binary);
    if (!file) return Refused(ImageFault::Unreadable, "The file cannot be opened for reading.");
    const std::vector<std::uint8_t> content{std::istreambuf_iterator<char>(file),
                                            std::istreambuf_iterator<char>()};
    if (file.bad()) return Refused(ImageFault::Unreadable, "The file cannot be read.");

    std::optional<ImageFormat> format = ImageFormatFromName(path);
    // The content is consulted only when the name settles nothing, so an ELF file named .bin is
    // checked as a raw binary. A raw binary has no signature to go by, hence the refusal at the
    // end.
    if (!format) {
        static constexpr std::uint8_t ElfSignature[] = {0x7F, 'E', 'L', 'F'};
        if (content.size() >= 4 &&
            std::equal(std::begin(ElfSignature), std::end(ElfSignature), content.begin()))
            format = ImageFormat::Elf;
        else if (!content.empty() && content.front() == ':')
            format = ImageFormat::IntelHex;
        else
            return Refused(ImageFault::UnknownFormat,
                           "The file's type is not known: name it .bin (raw binary for address "
                           "0x2000), .hex (Intel HEX) or .elf (ELF executable).");
    }
    return ReadImageContent(*format, content);
}

std::optional<ImageMarkerVersion> FindVersionMarker(std::span<const std::uint8_t> image) {
    static constexpr std::string_view Prefix = "MERVIX-FW ";
    // The view takes its length from the span, so zero bytes inside the image do not end the
    // search.
    const std::string_view text(reinterpret_cast<const char*>(image.data()), image.size());
    // The first well-formed marker wins. After a malformed one the search resumes one character
    // further on, so a later marker is still found.
    for (std::size_t found = text.find(Prefix); found != std::string_view::npos;
         found = text.find(Prefix, found + 1)) {
        std::size_t at = found + Prefix.size();
        const auto major = MarkerNumber(text, at);
        // For "3.33" the major number stops at the dot, which must follow at once; the minor
        // number then starts right behind it.
        if (!major || at >= text.size() || text[at] != '.') continue;
        ++at;
        const auto minor = MarkerNumber(text, at);
        if (!minor) continue;
        // "MERVIX-FW 3.33" followed by a further digit is not a marker of 3.33.
        if (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) continue;
        return ImageMarkerVersion{*major, *minor};
    }
    return std::nullopt;
}
