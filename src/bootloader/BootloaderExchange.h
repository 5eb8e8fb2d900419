#pragma once

#include <cstdint>

#include "bootloader/BootloaderCommands.h"

class SerialHost;

// The exchanges with the bootloader, each a plain result. Every command is
// written after throwing away whatever the device sent unasked; failed
// writes show up as a missing reply.

// Writes the command and reads the 3-byte reply (1000 ms) into the text
// buffer; true only when it is exactly the expected reply.
bool SendAcknowledgedCommand(SerialHost& host, CommandText& text, const char* command,
                             const char* expectedReply);

// How a bootloader answered the erase command.
enum class EraseAnswer {
    Acknowledged,     // "X\n\r" within the usual second
    NotAcknowledged,  // another reply, a reply after the usual second, or a failed port
    Silent,           // not one byte, the usual second and the late wait together
};

// The erase of a bootloader just opened. Without its acknowledgement in the
// usual second, waits lateWaitMs more for any reply: a slow erase answers
// late, while a bootloader still taking the rest of a block as data answers
// nothing at all.
EraseAnswer SendEraseWatchingForSilence(SerialHost& host, CommandText& text,
                                        std::int32_t lateWaitMs);

// The send command for length bytes, a 50 ms pause, the raw bytes, a 50 ms
// pause. The pauses let the bootloader switch between command and data.
void SendBlock(SerialHost& host, CommandText& text, const std::uint8_t* block,
               std::uint32_t length);

// Asks for the device's checksum of length bytes of flash from FlashStart and
// reads the 12-byte reply (1000 ms) into the text buffer. Returns the number
// of bytes received; 12 means a whole reply.
std::int32_t RequestChecksum(SerialHost& host, CommandText& text, std::uint32_t length);

// Writes the reset word to the reset register; nothing is read.
void SendReset(SerialHost& host);
