/*
 * Sends commands and reads their replies over the host's serial port. One CommandText buffer
 * serves both directions: a formatted command is written out first, then the reply is read over
 * it, so the command text is gone afterwards.
 */
#include "bootloader/BootloaderExchange.h"

#include "serial/ComPort.h"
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
    // A negative count is ruled out before the cast, which would turn it into a huge size.
    return received >= 0 &&
           IsAcknowledgement(text.data(), static_cast<std::size_t>(received), expectedReply);
}

EraseAnswer SendEraseWatchingForSilence(SerialHost& host, CommandText& text,
                                        std::int32_t lateWaitMs) {
    PortWriteText(host, EraseCommand, true);
    const std::int32_t received = PortRead(host, text.data(), AcknowledgeLength, kReplyTimeoutMs);
    text[AcknowledgeLength] = '\0';
    if (received >= 0 &&
        IsAcknowledgement(text.data(), static_cast<std::size_t>(received), EraseReply))
        return EraseAnswer::Acknowledged;
    // A wrong or partial reply shows that the bootloader is answering, so only a port that is
    // still connected and gave no bytes earns the late wait.
    if (received > 0 || !host.SerialPort().Connected()) return EraseAnswer::NotAcknowledged;
    const std::int32_t late = PortRead(host, text.data(), AcknowledgeLength, lateWaitMs);
    text[AcknowledgeLength] = '\0';
    // Late bytes are not compared: even a correct "X\n\r" counts as NotAcknowledged here.
    return late > 0 || !host.SerialPort().Connected() ? EraseAnswer::NotAcknowledged
                                                      : EraseAnswer::Silent;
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
    // The count is returned as it is, so the caller has to notice a short or failed read;
    // ParseChecksumReply accepts only 12.
    return PortRead(host, text.data(), ChecksumReplyLength, kReplyTimeoutMs);
}

void SendReset(SerialHost& host) {
    PortWriteText(host, ResetCommand, true);
}
