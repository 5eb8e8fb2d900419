/*
 * Folds each byte into the register's high half and divides by shifting; the single byte 0x01
 * gives 0x1021.
 */
#include "BitwiseCrc16.h"

std::uint16_t BitwiseCrc16(const std::uint8_t* data, std::size_t count) {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= static_cast<std::uint16_t>(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit) {
            const bool top = (crc & 0x8000u) != 0;
            crc = static_cast<std::uint16_t>(crc << 1);
            if (top) crc ^= 0x1021u;
        }
    }
    return crc;
}
