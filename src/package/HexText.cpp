/*
 * Writes bytes as lowercase hex, high half first: 0x1F becomes "1f", and empty input gives empty
 * text.
 */
#include "package/Digest.h"

std::string HexText(std::span<const std::uint8_t> bytes) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text += Digits[byte >> 4];
        text += Digits[byte & 0xF];
    }
    return text;
}
