#pragma once

// Writers of the image file forms the updater reads, for fixtures: they
// produce well-formed files that a test then spoils on purpose.
#include <cstdint>
#include <string>
#include <vector>

namespace imagefiles {

struct Block {
    std::uint32_t address = 0;
    std::vector<std::uint8_t> bytes;
};

// Intel HEX: an extended linear address record wherever the upper 16 bits
// change, data records of up to recordSize bytes, an end-of-file record.
std::string WriteHex(const std::vector<Block>& blocks, std::size_t recordSize = 16);

// One HEX record with its checksum: ":LLAAAATT...CC".
std::string HexRecord(std::uint8_t type, std::uint16_t offset,
                      const std::vector<std::uint8_t>& data);

struct ElfSegment {
    std::uint32_t type = 1;  // loadable
    std::uint32_t virtualAddress = 0;
    std::uint32_t physicalAddress = 0;
    std::vector<std::uint8_t> bytes;
    std::uint32_t memorySize = 0;  // 0: the size of bytes
};

// A 32-bit little-endian ARM executable with the given program headers; the
// segments' bytes follow the header table in order.
std::vector<std::uint8_t> WriteElf(const std::vector<ElfSegment>& segments);

// Little-endian field access for spoiling headers.
void PutHalf(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value);
void PutWord(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value);

}  // namespace imagefiles
