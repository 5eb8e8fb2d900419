#pragma once

#include <span>
#include <vector>

#include "bootloader/ImageLayout.h"

// The file bytes of an ELF executable's loadable segments, placed at their
// physical (load) addresses and sorted by address, or why the file cannot be
// used: not a 32-bit little-endian ARM executable, headers or segments outside
// the file, segments that overlap.
struct ElfReadResult {
    ImageProblem problem;
    std::vector<LoadSegment> segments;
};

ElfReadResult ReadElf(std::span<const std::uint8_t> file);
