#pragma once

#include <cstdint>

// CRC-16/XMODEM (polynomial 0x1021, initial 0, no reflection, no final XOR),
// one table lookup per byte. A count of zero or less gives 0.
std::uint16_t Crc16(const std::uint8_t* data, std::int32_t count);
