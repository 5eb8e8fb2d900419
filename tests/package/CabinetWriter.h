#pragma once

// A writer of cabinets for fixtures: well-formed files (stored, or MSZIP with
// each block referring back to the ones before it) that a test then spoils
// on purpose, with the offsets of the fields it spoils.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cabinets {

struct File {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

struct Written {
    std::vector<std::uint8_t> bytes;
    std::size_t folderEntry = 0;           // the one folder's entry
    std::vector<std::size_t> fileEntries;  // each file's entry
    std::size_t firstBlock = 0;            // the first data block's header
};

// One folder holding the files in order, cut into blocks of blockSize bytes.
Written WriteCabinet(const std::vector<File>& files, bool compressed,
                     std::size_t blockSize = 32768);

// One MSZIP block ("CK" and raw deflate) of bytes, with history as its dictionary.
std::vector<std::uint8_t> MsZipBlock(const std::vector<std::uint8_t>& bytes,
                                     const std::vector<std::uint8_t>& history);

void PutHalf(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value);
void PutWord(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value);

// Bytes that compress well but are not all alike, so that deflate refers back.
std::vector<std::uint8_t> Patterned(std::size_t size, std::uint32_t seed);

}  // namespace cabinets
