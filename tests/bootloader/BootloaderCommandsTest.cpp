/*
 * Checks, with no port open, the exact bytes of the bootloader commands and which reply bytes
 * count as valid. The formatters write into a CommandText that the caller owns, and Text turns
 * that buffer into a string for comparison. Fixed commands, addresses and replies are held against
 * literals, so a changed constant fails here before it reaches a device. Replies go to
 * IsAcknowledgement and ParseChecksumReply as a pointer and a count, which lets the tables try
 * short and long ones.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bootloader/BootloaderCommands.h"

namespace {

// Nineteen characters and the terminator at index 19 fill the buffer. The string is built up to
// the first NUL, so a command cut short shows up as a shorter text in the comparison.
std::string Text(const CommandText& text) {
    EXPECT_EQ(text[19], '\0');
    return text.data();
}

TEST(BootloaderCommands, FormattedCommandsAreNineteenUpperCaseCharacters) {
    struct Case {
        char kind;  // S, Y or Z
        std::uint32_t address;
        std::uint32_t length;
        const char* expected;
    };
    // S and Z take no address, so their rows leave it at 0 and the address in the expected text is
    // the formatter's own. 0xC80 is 3200, and 0x11C80 is 72832.
    const Case cases[] = {
        {'S', 0, 4096, "S20002400,00001000#"},
        {'S', 0, 3200, "S20002400,00000C80#"},
        {'S', 0, 1, "S20002400,00000001#"},
        {'Y', 0x2000, 4096, "Y00002000,00001000#"},
        {'Y', 0x13000, 0xC80, "Y00013000,00000C80#"},
        {'Y', 0xABCDEF01, 0xFFFFFFFF, "YABCDEF01,FFFFFFFF#"},
        {'Z', 0, 0x11C80, "Z00002000,00011C80#"},
        {'Z', 0, 0, "Z00002000,00000000#"},
    };
    for (const Case& c : cases) {
        CommandText text;
        // Filled with a visible character so that the terminator must come from the formatter; a
        // zeroed buffer would hide one that forgets to write it.
        text.fill('!');
        if (c.kind == 'S') FormatSendBlockCommand(text, c.length);
        if (c.kind == 'Y') FormatCopyCommand(text, c.address, c.length);
        if (c.kind == 'Z') FormatChecksumCommand(text, c.length);
        EXPECT_EQ(Text(text), c.expected);
        EXPECT_EQ(std::strlen(text.data()), 19u) << c.expected;
    }
}

TEST(BootloaderCommands, ConstantsAndFixedTexts) {
    EXPECT_EQ(FlashStart, 0x2000u);
    EXPECT_EQ(RamBuffer, 0x20002400u);
    EXPECT_EQ(BlockSize, 4096u);
    EXPECT_EQ(ResetRegister, 0xE000ED0Cu);
    EXPECT_EQ(ResetWord, 0x05FA0004u);
    EXPECT_STREQ(EraseCommand, "X00002000#");
    EXPECT_STREQ(SelectCopySourceCommand, "Y20002400,0#");
    EXPECT_STREQ(ResetCommand, "WE000ED0C,05FA0004#");
    EXPECT_EQ(std::memcmp(EraseReply, "X\x0A\x0D", 3), 0);
    EXPECT_EQ(std::memcmp(CopyReply, "Y\x0A\x0D", 3), 0);
}

TEST(BootloaderCommands, CopyAddressesOfTheCarriedSizeImage) {
    // 72832 is 17 * 4096 + 3200, hence 18 copies. The last one starts at 0x2000 + 17 * 0x1000 =
    // 0x13000 and carries the remaining 3200 = 0xC80 bytes.
    std::uint32_t remaining = 72832;
    std::uint32_t address = FlashStart;
    std::string last;
    int blocks = 0;
    while (remaining > 0) {
        const std::uint32_t length = remaining < BlockSize ? remaining : BlockSize;
        CommandText text;
        FormatCopyCommand(text, address, length);
        last = text.data();
        address += length;
        remaining -= length;
        ++blocks;
    }
    EXPECT_EQ(blocks, 18);
    EXPECT_EQ(last, "Y00013000,00000C80#");
}

TEST(BootloaderCommands, AcknowledgementMustMatchExactly) {
    struct Case {
        const char* received;
        std::size_t count;
        const char* expected;
        bool accepted;
    };
    const Case cases[] = {
        {"X\n\r", 3, EraseReply, true},  {"Y\n\r", 3, CopyReply, true},
        {"X\r\n", 3, EraseReply, false},  // CR before LF
        {"x\n\r", 3, EraseReply, false},  // lower case
        {"Y\n\r", 3, EraseReply, false},  // wrong letter
        {"X\n", 2, EraseReply, false},    // short
        {"", 0, CopyReply, false},
    };
    for (const Case& c : cases) {
        // For the empty reply, received[0] is the literal's terminator, so the message may read it
        // although the count is 0.
        EXPECT_EQ(IsAcknowledgement(c.received, c.count, c.expected), c.accepted)
            << "count " << c.count << " first '" << c.received[0] << "'";
    }
}

TEST(BootloaderCommands, ChecksumReplyIsParsedOnlyWhenWellFormed) {
    struct Case {
        std::string reply;
        bool valid;
        std::uint32_t value;
    };
    // A valid reply has exactly 12 characters: Z, eight hexadecimal digits, #, LF and CR. The
    // digits may be of either case, the leading letter may not.
    const Case cases[] = {
        {"Z00001A2B#\n\r", true, 0x1A2B},
        {"Z0000c3d4#\n\r", true, 0xC3D4},
        {"ZFFFFFFFF#\n\r", true, 0xFFFFFFFF},
        {"Z00001A2B#\r\n", false, 0},  // CR before LF
        {"z00001A2B#\n\r", false, 0},  // lower-case letter
        {"Z00001A2G#\n\r", false, 0},  // not a hexadecimal digit
        {"Z0000 A2B#\n\r", false, 0},
        {"Z00001A2B;\n\r", false, 0},
        {"Z00001A2B#\n", false, 0},      // short
        {"Z00001A2B#\n\r\n", false, 0},  // long
        {"", false, 0},
    };
    for (const Case& c : cases) {
        const auto parsed = ParseChecksumReply(c.reply.data(), c.reply.size());
        // Has to stop the test on a mismatch, because the value is dereferenced below.
        ASSERT_EQ(parsed.has_value(), c.valid) << c.reply;
        if (c.valid) {
            EXPECT_EQ(*parsed, c.value) << c.reply;
        }
    }
}

}  // namespace
