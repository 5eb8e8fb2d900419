#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Decoding with zlib, every output bounded before it is made.

// Appends one MSZIP block ("CK" and a deflate stream that may refer back to
// the bytes already in out) that must expand to exactly expandedSize bytes.
// False when the block is not such a block.
bool InflateMsZipBlock(std::span<const std::uint8_t> block, std::size_t expandedSize,
                       std::vector<std::uint8_t>& out);

// The content of a gzip stream that expands to at most largest bytes;
// nullopt when it is not a whole gzip stream or would expand further.
std::optional<std::vector<std::uint8_t>> Gunzip(std::span<const std::uint8_t> stream,
                                                std::size_t largest);
