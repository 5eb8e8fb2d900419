#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bootloader/ImageFault.h"

// The device's flash is 256 KiB; the bootloader keeps the first 0x2000 bytes.
inline constexpr std::uint32_t FlashSize = 0x40000;
inline constexpr std::uint32_t ApplicationAreaSize = FlashSize - 0x2000;
// The initial stack pointer must point into the device's 32 KiB of RAM.
inline constexpr std::uint32_t RamStart = 0x20000000;
inline constexpr std::uint32_t RamEnd = 0x20008000;

// Bytes that a file places at a flash address. Addresses are 64-bit so that
// a record or segment near the top of the 32-bit space cannot wrap.
struct LoadSegment {
    std::uint64_t address = 0;
    std::vector<std::uint8_t> bytes;
    std::string origin;  // where it came from, for messages ("line 12", "segment 2")
};

// Flash bytes from the application area's start, or why there are none.
struct FlashBytes {
    ImageProblem problem;
    std::vector<std::uint8_t> bytes;
};

// Lays out segments sorted by address and without overlaps as one range from
// the application area's start, filling gaps with 0xFF (erased flash), and
// checks it as CheckFlashImage does.
FlashBytes LayOutSegments(std::span<const LoadSegment> segments);

// Checks bytes meant for flash from the application area's start: not empty,
// not larger than the area, and a vector table the processor can start from.
ImageProblem CheckFlashImage(std::span<const std::uint8_t> bytes);

// "0x0001FFFC": addresses in messages.
std::string HexAddress(std::uint64_t address);
