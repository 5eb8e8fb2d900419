#include "bootloader/BootloaderCommands.h"

#include <cstdio>
#include <cstring>

#include "common/TextConvert.h"

void FormatSendBlockCommand(CommandText& text, std::uint32_t length) {
    std::snprintf(text.data(), text.size(), "S20002400,%08X#", static_cast<unsigned>(length));
}

void FormatCopyCommand(CommandText& text, std::uint32_t address, std::uint32_t length) {
    std::snprintf(text.data(), text.size(), "Y%08X,%08X#", static_cast<unsigned>(address),
                  static_cast<unsigned>(length));
}

void FormatChecksumCommand(CommandText& text, std::uint32_t length) {
    std::snprintf(text.data(), text.size(), "Z00002000,%08X#", static_cast<unsigned>(length));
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
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return value;
}
