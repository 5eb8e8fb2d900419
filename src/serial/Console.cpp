/*
 * Sends commands to a device that echoes them and judges the outcome from what comes back. The
 * echo must match byte for byte before a reply line is read. Both arrive in the port's one input
 * stream, so order matters: the write that starts a command first drains unread bytes, an
 * uncollected reply included.
 */
#include "serial/Console.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "serial/SerialLink.h"

namespace {

constexpr std::uint8_t Prompt = '>';
constexpr char CarriageReturn = '\r';
constexpr char SuccessReply[] = "Success!\r";
// Room for 19 bytes, carriage return included, and the NUL.
constexpr std::uint32_t SuccessBufferCapacity = 20;
constexpr std::int32_t SuccessByteTimeoutMs = 1000;
constexpr std::int64_t DefaultTimeoutPerByteMs = 250;
constexpr std::int64_t DefaultTimeoutConstantMs = 1000;

}  // namespace

bool SendEchoedCommand(SerialHost& host, const std::uint8_t* command, std::uint32_t count,
                       std::int32_t timeoutMs) {
    if (PortWrite(host, command, static_cast<std::int32_t>(count), true) !=
        static_cast<std::int32_t>(count))
        return false;
    std::uint32_t matched = 0;
    // An echo of ">rst" passes for "rst", but ">>rst" fails: the second '>' is compared with 'r'.
    bool promptMaySkip = true;
    while (matched < count) {
        std::uint8_t byte = 0;
        if (PortRead(host, &byte, 1, timeoutMs) != 1) return false;
        if (promptMaySkip && matched == 0 && byte == Prompt) {
            promptMaySkip = false;
            continue;
        }
        // Only the very first byte may be the prompt.
        promptMaySkip = false;
        if (byte != command[matched]) return false;
        ++matched;
    }
    return true;
}

// The carriage return stays in the line, and bytes after it stay in the port. On false the buffer
// may hold part of a line without a NUL.
bool ReadReplyLine(SerialHost& host, char* buffer, std::uint32_t capacity, std::int32_t timeoutMs) {
    std::uint32_t stored = 0;
    for (;;) {
        // Room must stay for the NUL behind the line (none at all for a
        // capacity of 0).
        if (stored + 1 >= capacity) return false;
        if (PortRead(host, buffer + stored, 1, timeoutMs) != 1) return false;
        ++stored;
        if (buffer[stored - 1] == CarriageReturn) break;
    }
    buffer[stored] = '\0';
    return true;
}

bool ExpectSuccessReply(SerialHost& host) {
    char line[SuccessBufferCapacity];
    if (!ReadReplyLine(host, line, SuccessBufferCapacity, SuccessByteTimeoutMs)) return false;
    return std::strcmp(line, SuccessReply) == 0;
}

bool SendConsoleCommand(SerialHost& host, const char* text, std::int32_t timeoutMs) {
    const std::size_t length = std::strlen(text);
    if (timeoutMs == 0) {
        // "rst boot 1;" has 11 characters: 11 * 250 + 1000 = 3750 ms, a limit that applies to each
        // echoed byte.
        const std::int64_t byDefault =
            static_cast<std::int64_t>(length) * DefaultTimeoutPerByteMs + DefaultTimeoutConstantMs;
        timeoutMs = static_cast<std::int32_t>(byDefault < INT32_MAX ? byDefault : INT32_MAX);
    }
    return SendEchoedCommand(host, reinterpret_cast<const std::uint8_t*>(text),
                             static_cast<std::uint32_t>(length), timeoutMs);
}

bool RequestBootloaderRestart(SerialHost& host, std::int32_t n) {
    char text[32];
    // The longest number, -2147483648, makes 21 characters plus the NUL, which fits.
    std::snprintf(text, sizeof text, "rst boot %i;", static_cast<int>(n));
    return SendConsoleCommand(host, text, 0) && ExpectSuccessReply(host);
}
