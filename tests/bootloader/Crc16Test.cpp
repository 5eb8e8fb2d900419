/*
 * Checks Crc16 against published and hand-picked values and against BitwiseCrc, a slow reference
 * that works without a table. The known values pin both to the right polynomial and start value,
 * and the comparison then extends this to all single bytes and to long random data. The remaining
 * tests cover the count: zero, negative, or smaller than the buffer.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

#include "bootloader/Crc16.h"

namespace {

// Bit-at-a-time CRC-16/XMODEM, written independently of the table.
std::uint16_t BitwiseCrc(const std::vector<std::uint8_t>& data) {
    std::uint16_t crc = 0;
    for (std::uint8_t byte : data) {
        crc ^= static_cast<std::uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit) {
            // The cast drops the bit shifted out at the top. For the byte 0x01 the value starts as
            // 0x0100, reaches 0x8000 after seven shifts, and the eighth leaves 0x1021.
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<std::uint16_t>(crc << 1);
        }
    }
    return crc;
}

std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(Crc16, KnownValues) {
    struct Case {
        std::vector<std::uint8_t> data;
        std::uint16_t crc;
    };
    const Case cases[] = {
        {Bytes("123456789"), 0x31C3},
        {{0x01}, 0x1021},  // table entry 1
        {{0xFF}, 0x1EF0},  // table entry 255
        {{0x00, 0x00}, 0x0000},
        {Bytes("A"), 0x58E5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Crc16(c.data.data(), static_cast<std::int32_t>(c.data.size())), c.crc)
            << "size " << c.data.size();
    }
}

TEST(Crc16, ZeroOrNegativeCountGivesZeroWithoutReading) {
    // With a null pointer a single read would crash the test. INT32_MIN is included because it can
    // be neither negated nor decremented without overflow.
    EXPECT_EQ(Crc16(nullptr, 0), 0);
    EXPECT_EQ(Crc16(nullptr, -1), 0);
    EXPECT_EQ(Crc16(nullptr, INT32_MIN), 0);
}

TEST(Crc16, AgreesWithBitwiseComputationOnEveryTableEntryAndRandomData) {
    // From a zero checksum, one byte yields just its own table entry, so these 256 messages check
    // the whole table.
    for (int value = 0; value < 256; ++value) {
        const std::vector<std::uint8_t> one{static_cast<std::uint8_t>(value)};
        ASSERT_EQ(Crc16(one.data(), 1), BitwiseCrc(one)) << "byte " << value;
    }
    // The fixed seed gives the same data on every run, so a failure can be repeated.
    std::mt19937 random(20261217);
    for (std::size_t size : {2u, 127u, 4096u, 72832u}) {
        std::vector<std::uint8_t> data(size);
        for (auto& byte : data) byte = static_cast<std::uint8_t>(random());
        EXPECT_EQ(Crc16(data.data(), static_cast<std::int32_t>(size)), BitwiseCrc(data))
            << "size " << size;
    }
}

TEST(Crc16, CountLimitsTheBytesRead) {
    const std::vector<std::uint8_t> data = Bytes("123456789XYZ");
    EXPECT_EQ(Crc16(data.data(), 9), 0x31C3);
}

}  // namespace
