#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

// The bootloader's monitor command set: fixed addresses, the command texts
// and the replies the updater reads.

inline constexpr std::uint32_t FlashStart = 0x00002000;
inline constexpr std::uint32_t RamBuffer = 0x20002400;
inline constexpr std::uint32_t BlockSize = 4096;
// AIRCR of the Cortex-M system control block; the word carries the register
// key and SYSRESETREQ.
inline constexpr std::uint32_t ResetRegister = 0xE000ED0C;
inline constexpr std::uint32_t ResetWord = 0x05FA0004;

// Commands and replies share one 20-byte buffer: 19 characters and a NUL.
using CommandText = std::array<char, 20>;

// A command text put together from its letter, its addresses and words (as
// eight upper-case hexadecimal digits) and its separators, so that each text
// says what the constants above say. Usable at compile time and at run time.
class CommandBuilder {
  public:
    constexpr CommandBuilder& Put(std::string_view characters) {
        for (const char c : characters) {
            if (length_ + 1 >= text_.size()) throw std::length_error("bootloader command too long");
            text_[length_++] = c;
        }
        return *this;
    }
    constexpr CommandBuilder& Hex(std::uint32_t value) {
        for (int shift = 28; shift >= 0; shift -= 4) {
            const char digit = "0123456789ABCDEF"[(value >> shift) & 0xF];
            Put(std::string_view(&digit, 1));
        }
        return *this;
    }
    constexpr const CommandText& Text() const { return text_; }

  private:
    CommandText text_{};
    std::size_t length_ = 0;
};

// "X00002000#": erase the application flash from FlashStart.
inline constexpr CommandText EraseCommandText =
    CommandBuilder().Put("X").Hex(FlashStart).Put("#").Text();
// "Y20002400,0#": the RAM buffer is the source of the copies that follow.
inline constexpr CommandText SelectCopySourceCommandText =
    CommandBuilder().Put("Y").Hex(RamBuffer).Put(",0#").Text();
// "WE000ED0C,05FA0004#": write the reset word into the reset register.
inline constexpr CommandText ResetCommandText =
    CommandBuilder().Put("W").Hex(ResetRegister).Put(",").Hex(ResetWord).Put("#").Text();
inline constexpr const char* EraseCommand = EraseCommandText.data();
inline constexpr const char* SelectCopySourceCommand = SelectCopySourceCommandText.data();
inline constexpr const char* ResetCommand = ResetCommandText.data();

inline constexpr char EraseReply[] = "X\n\r";
inline constexpr char CopyReply[] = "Y\n\r";
inline constexpr std::size_t AcknowledgeLength = 3;
// 'Z', eight hexadecimal digits, "#\n\r".
inline constexpr std::size_t ChecksumReplyLength = 12;

// "S20002400,<length>#": the next length bytes go to the RAM buffer.
void FormatSendBlockCommand(CommandText& text, std::uint32_t length);
// "Y<address>,<length>#": copy length bytes from the copy source to flash at address.
void FormatCopyCommand(CommandText& text, std::uint32_t address, std::uint32_t length);
// "Z00002000,<length>#": the device's checksum of the flash from FlashStart.
void FormatChecksumCommand(CommandText& text, std::uint32_t length);

// True when the three received bytes are exactly the expected reply.
bool IsAcknowledgement(const char* received, std::size_t count, const char* expected);

// The checksum carried by a checksum reply, or nullopt unless the reply is
// exactly 'Z', eight hexadecimal digits and "#\n\r".
std::optional<std::uint32_t> ParseChecksumReply(const char* received, std::size_t count);
