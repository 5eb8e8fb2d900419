#pragma once

#include <cstddef>
#include <cstdint>

// CRC-16/XMODEM (polynomial 0x1021, initial value 0, no reflection, no final XOR), computed
// one bit at a time. Deliberately independent of the updater's table-driven routine so that a
// mistake in one cannot hide behind the same mistake in the other.
std::uint16_t BitwiseCrc16(const std::uint8_t* data, std::size_t count);
