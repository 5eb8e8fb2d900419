/*
 * Builds the commands whose address or length varies, and checks replies by their exact length
 * before looking at their bytes. A formatter replaces the caller's whole buffer.
 */
#include "bootloader/BootloaderCommands.h"

#include <cstring>

#include "common/TextConvert.h"

// One letter, two eight-digit numbers, a comma and '#' make 19 characters, exactly what
// CommandText holds beside its NUL.
void FormatSendBlockCommand(CommandText& text, std::uint32_t length) {
    text = CommandBuilder().Put("S").Hex(RamBuffer).Put(",").Hex(length).Put("#").Text();
}

void FormatCopyCommand(CommandText& text, std::uint32_t address, std::uint32_t length) {
    text = CommandBuilder().Put("Y").Hex(address).Put(",").Hex(length).Put("#").Text();
}

void FormatChecksumCommand(CommandText& text, std::uint32_t length) {
    text = CommandBuilder().Put("Z").Hex(FlashStart).Put(",").Hex(length).Put("#").Text();
}

bool IsAcknowledgement(const char* received, std::size_t count, const char* expected) {
    return count == AcknowledgeLength && std::memcmp(received, expected, AcknowledgeLength) == 0;
}

std::optional<std::uint32_t> ParseChecksumReply(const char* received, std::size_t count) {
    if (count != ChecksumReplyLength || received[0] != 'Z') return std::nullopt;
    if (std::memcmp(received + 9, "#\n\r", 3) != 0) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 1; i <= 8; ++i) {
        const int digit = HexDigitValue(received[i]);
        if (digit < 0) return std::nullopt;
        // The highest digit comes first, so each step moves the earlier ones up by four bits:
        // "Z00001A2B#\n\r" gives 0x1A2B.
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return value;
}
