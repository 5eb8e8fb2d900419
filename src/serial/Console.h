#pragma once

#include <cstdint>

class SerialHost;

// The application firmware's echoed console. All results are plain booleans.
bool SendEchoedCommand(SerialHost& host, const std::uint8_t* command, std::uint32_t count,
                       std::int32_t timeoutMs);
bool ReadReplyLine(SerialHost& host, char* buffer, std::uint32_t capacity, std::int32_t timeoutMs);
bool ExpectSuccessReply(SerialHost& host);
bool RequestBootloaderRestart(SerialHost& host, std::int32_t n);
bool SendConsoleCommand(SerialHost& host, const char* text, std::int32_t timeoutMs);
