#include "bootloader/BootloaderExchange.h"

#include "serial/Deadline.h"
#include "serial/SerialLink.h"

namespace {

constexpr std::int32_t kReplyTimeoutMs = 1000;
constexpr std::int32_t kBlockPauseMs = 50;

}  // namespace

bool SendAcknowledgedCommand(SerialHost& host, CommandText& text, const char* command,
                             const char* expectedReply) {
    PortWriteText(host, command, true);
    const std::int32_t received = PortRead(host, text.data(), AcknowledgeLength, kReplyTimeoutMs);
    text[AcknowledgeLength] = '\0';
    return received >= 0 &&
           IsAcknowledgement(text.data(), static_cast<std::size_t>(received), expectedReply);
}

void SendBlock(SerialHost& host, CommandText& text, const std::uint8_t* block,
               std::uint32_t length) {
    FormatSendBlockCommand(text, length);
    PortWriteText(host, text.data(), true);
    SleepUntil(DeadlineAfter(kBlockPauseMs));
    PortWrite(host, block, static_cast<std::int32_t>(length), false);
    SleepUntil(DeadlineAfter(kBlockPauseMs));
}

std::int32_t RequestChecksum(SerialHost& host, CommandText& text, std::uint32_t length) {
    FormatChecksumCommand(text, length);
    PortWriteText(host, text.data(), true);
    return PortRead(host, text.data(), ChecksumReplyLength, kReplyTimeoutMs);
}

void SendReset(SerialHost& host) {
    PortWriteText(host, ResetCommand, true);
}
