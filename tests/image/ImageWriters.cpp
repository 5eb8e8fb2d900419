/*
 * Builds Intel HEX text and 32-bit ELF files in memory from blocks of bytes. The HEX path cuts
 * blocks into records and passes them through one formatter that adds the checksum. The ELF path
 * lays out a zeroed header area, fills fields by offset and appends segment data behind it.
 * Nothing is kept between calls.
 */
#include "ImageWriters.h"

#include <algorithm>
#include <cstdio>

namespace imagefiles {

// Overwrites in place and never grows the vector, so offset + 1 must already be a valid index.
void PutHalf(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutWord(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    PutHalf(bytes, offset, static_cast<std::uint16_t>(value));
    PutHalf(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

std::string HexRecord(std::uint8_t type, std::uint16_t offset,
                      const std::vector<std::uint8_t>& data) {
    // The count is one byte, so data may hold at most 255 bytes.
    std::vector<std::uint8_t> record = {static_cast<std::uint8_t>(data.size()),
                                        static_cast<std::uint8_t>(offset >> 8),
                                        static_cast<std::uint8_t>(offset), type};
    record.insert(record.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (std::uint8_t b : record) sum += b;
    // The checksum makes all the record's bytes sum to 0 modulo 256. An end-of-file record sums to
    // 1 and gets FF; a sum of 0x200 gives 0x100, which the cast turns into 00.
    record.push_back(static_cast<std::uint8_t>(0x100 - (sum & 0xFF)));
    std::string text = ":";
    char digits[3];
    for (std::uint8_t b : record) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        text += digits;
    }
    return text + "\n";
}

std::string WriteHex(const std::vector<Block>& blocks, std::size_t recordSize) {
    std::string text;
    // -1 equals no upper half, so the first data is preceded by an address record even at address
    // 0.
    long upper = -1;
    for (const Block& block : blocks) {
        // recordSize must be at least 1, or this loop never advances.
        for (std::size_t at = 0; at < block.bytes.size();) {
            const std::uint32_t address = block.address + static_cast<std::uint32_t>(at);
            if (static_cast<long>(address >> 16) != upper) {
                upper = address >> 16;
                text += HexRecord(
                    4, 0,
                    {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper)});
            }
            // A record stays inside its 64 KiB window.
            std::size_t n = std::min(recordSize, block.bytes.size() - at);
            // At 0x0800FFF8 this cuts a 16-byte record to 8, and the next pass starts at
            // 0x08010000 with a new address record.
            n = std::min<std::size_t>(n, 0x10000 - (address & 0xFFFF));
            text += HexRecord(0, static_cast<std::uint16_t>(address),
                              {block.bytes.begin() + static_cast<std::ptrdiff_t>(at),
                               block.bytes.begin() + static_cast<std::ptrdiff_t>(at + n)});
            at += n;
        }
    }
    return text + HexRecord(1, 0, {});
}

std::vector<std::uint8_t> WriteElf(const std::vector<ElfSegment>& segments) {
    const std::size_t headerTable = 52;
    std::size_t dataOffset = headerTable + 32 * segments.size();
    std::vector<std::uint8_t> file(dataOffset, 0);
    const std::uint8_t ident[] = {0x7F, 'E', 'L', 'F', 1, 1, 1};
    std::copy(std::begin(ident), std::end(ident), file.begin());
    PutHalf(file, 16, 2);   // executable
    PutHalf(file, 18, 40);  // ARM
    PutWord(file, 20, 1);
    PutWord(file, 28, static_cast<std::uint32_t>(headerTable));
    PutHalf(file, 40, 52);
    PutHalf(file, 42, 32);
    PutHalf(file, 44, static_cast<std::uint16_t>(segments.size()));
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const ElfSegment& s = segments[i];
        const std::size_t h = headerTable + 32 * i;
        PutWord(file, h, s.type);
        PutWord(file, h + 4, static_cast<std::uint32_t>(dataOffset));
        PutWord(file, h + 8, s.virtualAddress);
        PutWord(file, h + 12, s.physicalAddress);
        PutWord(file, h + 16, static_cast<std::uint32_t>(s.bytes.size()));
        PutWord(file, h + 20,
                s.memorySize != 0 ? s.memorySize : static_cast<std::uint32_t>(s.bytes.size()));
        PutWord(file, h + 24, 5);
        PutWord(file, h + 28, 4);
        // Keeps the file's size equal to dataOffset, so the next header points at where its bytes
        // will land.
        file.insert(file.end(), s.bytes.begin(), s.bytes.end());
        dataOffset += s.bytes.size();
    }
    return file;
}

}  // namespace imagefiles
