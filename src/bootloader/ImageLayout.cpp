/*
 * Turns address-sorted segments into one contiguous run of flash bytes and decides whether such a
 * run may be written. LayOutSegments settles emptiness, base address and size from the addresses
 * alone, then allocates, copies and hands the result to CheckFlashImage, which tests the size and
 * the first two words. Refusals come back as an ImageProblem with a message for the user; a
 * default-constructed one means accepted.
 */
#include "bootloader/ImageLayout.h"

#include <algorithm>
#include <cstdio>

#include "bootloader/BootloaderCommands.h"

namespace {

// Reads a little-endian word: 00 80 00 20 gives 0x20008000. There is no bounds check, so the
// caller must make sure that offset + 4 bytes exist.
std::uint32_t WordAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) |
           static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

ImageProblem Problem(ImageFault fault, std::string message) {
    return ImageProblem{fault, std::move(message)};
}

std::string TooLargeMessage(std::uint64_t size) {
    return "The image needs " + std::to_string(size) +
           " bytes of flash from 0x00002000, more than the " + std::to_string(ApplicationAreaSize) +
           " bytes of the device's application area.";
}

}  // namespace

std::string HexAddress(std::uint64_t address) {
    char text[24];
    // Pads to eight digits; a larger 64-bit address prints longer, at most 18 characters and the
    // terminator, which the buffer holds.
    std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(address));
    return text;
}

ImageProblem CheckFlashImage(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return Problem(ImageFault::Empty, "The image holds no bytes to write.");
    if (bytes.size() > ApplicationAreaSize)
        return Problem(ImageFault::TooLarge, TooLargeMessage(bytes.size()));
    // The two words read below take up bytes 0 to 7, so this test must come before the first
    // WordAt.
    if (bytes.size() < 8)
        return Problem(ImageFault::VectorTable,
                       "The image is " + std::to_string(bytes.size()) +
                           " bytes long, too short to begin with a vector table (initial stack "
                           "pointer and reset handler).");

    const std::uint32_t stack = WordAt(bytes, 0);
    // RamEnd itself is accepted: a Cortex-M push lowers the pointer before it stores, so a stack
    // that starts at 0x20008000 first writes at 0x20007FFC.
    if (stack < RamStart || stack > RamEnd || stack % 4 != 0)
        return Problem(ImageFault::VectorTable,
                       "The initial stack pointer " + HexAddress(stack) +
                           " (first word of the vector table) is not a word-aligned address in "
                           "the device's RAM (" +
                           HexAddress(RamStart) + " to " + HexAddress(RamEnd) +
                           "); this does not look like a program built for the device.");

    // Cortex-M runs Thumb code only: a handler address has bit 0 set.
    const std::uint32_t reset = WordAt(bytes, 4);
    const std::uint64_t end = FlashStart + bytes.size();
    if (reset % 2 == 0)
        return Problem(ImageFault::VectorTable,
                       "The reset handler address " + HexAddress(reset) +
                           " (second word of the vector table) is even; the processor needs a "
                           "Thumb address (bit 0 set).");
    // Bit 0 is not part of the address and is cleared for the comparison: 0x00002101 means code at
    // 0x2100. A handler inside the application area but past the image's last byte is refused as
    // well.
    if ((reset & ~1u) < FlashStart || (reset & ~1u) >= end)
        return Problem(ImageFault::VectorTable,
                       "The reset handler address " + HexAddress(reset) +
                           " (second word of the vector table) lies outside the image (" +
                           HexAddress(FlashStart) + " to " + HexAddress(end - 1) + ").");
    return {};
}

FlashBytes LayOutSegments(std::span<const LoadSegment> segments) {
    FlashBytes result;
    const LoadSegment* first = nullptr;
    std::uint64_t end = 0;
    for (const LoadSegment& segment : segments) {
        // An empty segment must not set the base address or the end. As the input is sorted and
        // free of overlaps, the first segment with data has the lowest address and the last one
        // gives the end.
        if (segment.bytes.empty()) continue;
        if (first == nullptr) first = &segment;
        end = segment.address + segment.bytes.size();
    }
    if (first == nullptr) {
        result.problem = Problem(ImageFault::Empty, "The file holds no data to write.");
        return result;
    }
    if (first->address < FlashStart) {
        result.problem = Problem(
            ImageFault::WrongBaseAddress,
            "The file has data at " + HexAddress(first->address) + " (" + first->origin +
                "), below the application area at 0x00002000 that the bootloader protects; the "
                "program must be built to run from address 0x2000.");
        return result;
    }
    // With this the first data byte sits exactly at FlashStart, so the vector table is at offset 0
    // of the result and end - FlashStart below cannot wrap.
    if (first->address > FlashStart) {
        result.problem = Problem(
            ImageFault::WrongBaseAddress,
            "The file's data begins at " + HexAddress(first->address) + " (" + first->origin +
                "), not at the application area's start 0x00002000; the program must be built "
                "to run from address 0x2000, with its vector table there.");
        return result;
    }
    // Checked before anything is allocated, so a far-off address costs nothing.
    if (end - FlashStart > ApplicationAreaSize) {
        result.problem = Problem(ImageFault::TooLarge, TooLargeMessage(end - FlashStart));
        return result;
    }
    // 16 bytes at 0x2000 and 4 bytes at 0x2020 give an end of 0x2024, so 36 bytes: the second
    // piece lands at offset 32, and offsets 16 to 31 keep 0xFF.
    result.bytes.assign(end - FlashStart, 0xFF);
    for (const LoadSegment& segment : segments) {
        std::copy(segment.bytes.begin(), segment.bytes.end(),
                  result.bytes.begin() + static_cast<std::ptrdiff_t>(segment.address - FlashStart));
    }
    result.problem = CheckFlashImage(result.bytes);
    return result;
}
