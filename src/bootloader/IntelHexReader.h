#pragma once

#include <span>
#include <vector>

#include "bootloader/ImageLayout.h"

// The data of an Intel HEX file as segments in address order, or why the
// file cannot be trusted: a malformed line, a checksum error, records that go
// back in address or overlap, no end-of-file record or records after it.
struct HexReadResult {
    ImageProblem problem;
    std::vector<LoadSegment> segments;
};

HexReadResult ReadIntelHex(std::span<const std::uint8_t> text);
