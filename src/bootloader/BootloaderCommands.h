#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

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

inline constexpr char EraseCommand[] = "X00002000#";
inline constexpr char SelectCopySourceCommand[] = "Y20002400,0#";
inline constexpr char ResetCommand[] = "WE000ED0C,05FA0004#";

inline constexpr char EraseReply[] = "X\n\r";
inline constexpr char CopyReply[] = "Y\n\r";
inline constexpr std::size_t AcknowledgeLength = 3;
// 'Z', eight hexadecimal digits, "#\n\r".
inline constexpr std::size_t ChecksumReplyLength = 12;

// "S20002400,%08X#": the next length bytes go to the RAM buffer.
void FormatSendBlockCommand(CommandText& text, std::uint32_t length);
// "Y%08X,%08X#": copy length bytes from the copy source to flash at address.
void FormatCopyCommand(CommandText& text, std::uint32_t address, std::uint32_t length);
// "Z00002000,%08X#": the device's checksum of the flash from FlashStart.
void FormatChecksumCommand(CommandText& text, std::uint32_t length);

// True when the three received bytes are exactly the expected reply.
bool IsAcknowledgement(const char* received, std::size_t count, const char* expected);

// The checksum carried by a checksum reply, or nullopt unless the reply is
// exactly 'Z', eight hexadecimal digits and "#\n\r".
std::optional<std::uint32_t> ParseChecksumReply(const char* received, std::size_t count);
