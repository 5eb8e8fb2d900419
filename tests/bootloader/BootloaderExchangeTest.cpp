/*
 * Runs the bootloader exchanges over a pseudo-terminal and checks both sides: what the peer
 * received and what the caller got back, including how long it took. Each test first tells the
 * peer how many bytes to expect and what to answer, then makes the blocking call, then reads the
 * peer's record of the request. One text buffer serves for commands and replies alike. Bytes
 * queued before a command must be gone before its reply is read, and the count of scheduled checks
 * tells a bad reply from a lost port.
 */
#include <gtest/gtest.h>

#include <string>

#include "SerialTestHost.h"
#include "bootloader/BootloaderExchange.h"
#include "serial/ComPort.h"
#include "serial/Deadline.h"
#include "serial/SerialLink.h"

namespace {

// The bootloader's side is the master of a pseudo-terminal; the exchanges
// run on its slave side as on a real port.
class BootloaderExchange : public PtyTest {
  protected:
    // The exchanges read their replies into this buffer, so a command formatted in it is
    // overwritten once the reply arrives.
    CommandText text{};
};

TEST_F(BootloaderExchange, AcknowledgedCommandAcceptsOnlyTheExactReply) {
    struct Case {
        const char* name;
        const char* command;
        const char* expected;
        std::string reply;
        bool accepted;
        // Lower bound of the call's duration: 0 when the reply's length settles the matter at
        // once, 950 when the wait of one second has to run out.
        std::int64_t minTookMs;
        int leftQueued;
    };
    // A reply of three wrong bytes is refused at once, while a shorter one is waited for. The two
    // bytes of the short reply stay queued afterwards, which shows that nothing is taken until all
    // three are there.
    const Case cases[] = {
        {"erase acknowledged", EraseCommand, EraseReply, "X\n\r", true, 0, 0},
        {"copy source acknowledged", SelectCopySourceCommand, CopyReply, "Y\n\r", true, 0, 0},
        {"extra bytes stay queued", SelectCopySourceCommand, CopyReply, "Y\n\rZZ", true, 0, 2},
        {"CR before LF", EraseCommand, EraseReply, "X\r\n", false, 0, 0},
        {"lower-case letter", EraseCommand, EraseReply, "x\n\r", false, 0, 0},
        {"other command's letter", EraseCommand, EraseReply, "Y\n\r", false, 0, 0},
        {"short reply waits out the second", EraseCommand, EraseReply, "X\n", false, 950, 2},
        {"no reply waits out the second", SelectCopySourceCommand, CopyReply, "", false, 950, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SendAndSettle("stale");  // thrown away before the command goes out
        const std::string command = c.command;
        // Arranged before the exchange, since that call holds this thread until the reply is in or
        // the wait is over.
        peer.AnswerRequest(command.size(), c.reply);
        const std::int64_t start = NowMilliseconds();
        EXPECT_EQ(SendAcknowledgedCommand(host, text, c.command, c.expected), c.accepted);
        const std::int64_t took = NowMilliseconds() - start;
        EXPECT_EQ(peer.Request(), command);
        EXPECT_GE(took, c.minTookMs);
        // The 4000 ms on top leave room for a busy machine; the bound is there to catch a call
        // that hangs.
        EXPECT_LT(took, c.minTookMs + 4000);
        WaitForWaiting(c.leftQueued);
    }
    // Neither a wrong reply nor a missing one counts as a lost connection; compare the hang-up
    // test below.
    EXPECT_EQ(host.checksScheduled, 0);
}

TEST_F(BootloaderExchange, CopyCommandFormattedInTheTextBufferIsSentWhole) {
    FormatCopyCommand(text, 0x00013000, 0xC80);
    peer.AnswerRequest(19, "Y\n\r");
    EXPECT_TRUE(SendAcknowledgedCommand(host, text, text.data(), CopyReply));
    EXPECT_EQ(peer.Request(), "Y00013000,00000C80#");
    // The reply and its terminator now stand where the command began, so the command must have
    // been sent completely before the buffer was reused. The length 4 is given because the
    // expected text contains a NUL.
    EXPECT_EQ(std::string(text.data(), 4), std::string("Y\n\r\0", 4));
}

TEST_F(BootloaderExchange, SendBlockSendsCommandThenRawBytesWithBothPauses) {
    std::string block(3200, '\0');
    // 13 is odd, so i * 13 runs through all 256 byte values, NUL, LF and CR among them. A port
    // that treated the block as text would alter or cut it.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 13);
    SendAndSettle("junk");
    peer.AnswerRequest(19 + block.size(), "");
    const std::int64_t start = NowMilliseconds();
    SendBlock(host, text, reinterpret_cast<const std::uint8_t*>(block.data()),
              static_cast<std::uint32_t>(block.size()));
    const std::int64_t took = NowMilliseconds() - start;
    EXPECT_EQ(peer.Request(), "S20002400,00000C80#" + block);
    EXPECT_GE(took, 98);  // two 50 ms pauses on a millisecond clock
    EXPECT_LT(took, 5000);
}

TEST_F(BootloaderExchange, ChecksumExchangeReturnsWhatArrived) {
    struct Case {
        std::string reply;
        std::int32_t received;
        std::int64_t minTookMs;
    };
    // The second row leaves "more" queued. The third then expects exactly 5 bytes, not 9, so the
    // next request must have discarded the leftovers. An incomplete reply is reported by its
    // length after the wait, not as an error.
    const Case cases[] = {
        {"Z00001A2B#\n\r", 12, 0},
        {"Z00001A2B#\n\rmore", 12, 0},
        {"Z0000", 5, 950},
        {"", 0, 950},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        peer.AnswerRequest(19, c.reply);
        const std::int64_t start = NowMilliseconds();
        EXPECT_EQ(RequestChecksum(host, text, 0x11C80), c.received);
        const std::int64_t took = NowMilliseconds() - start;
        EXPECT_EQ(peer.Request(), "Z00002000,00011C80#");
        EXPECT_GE(took, c.minTookMs);
        EXPECT_LT(took, c.minTookMs + 4000);
        if (c.received == 12) {
            EXPECT_EQ(std::string(text.data(), 12), c.reply.substr(0, 12));
        }
    }
}

TEST_F(BootloaderExchange, ResetIsWrittenAfterDrainingAndOnlyOnAnOpenPort) {
    SendAndSettle("old");
    peer.AnswerRequest(19, "");
    SendReset(host);
    EXPECT_EQ(peer.Request(), "WE000ED0C,05FA0004#");
    EXPECT_EQ(host.port.InputCount(), 0);

    host.port.Close();
    SendReset(host);
    // Nothing may arrive within the 300 ms: on a closed port the reset is dropped silently.
    EXPECT_EQ(peer.Receive(1, 300), "");
    EXPECT_EQ(host.checksScheduled, 0);
}

TEST_F(BootloaderExchange, HangUpFailsTheExchangeAndSchedulesTheCheck) {
    peer.HangUp();
    const std::int64_t start = NowMilliseconds();
    EXPECT_FALSE(SendAcknowledgedCommand(host, text, EraseCommand, EraseReply));
    // The hang-up has to end the exchange by itself, without a series of waits adding up.
    EXPECT_LT(NowMilliseconds() - start, 3000);
    EXPECT_FALSE(host.port.Connected());
    // At least one, as the number of port operations that notice the hang-up is left open.
    EXPECT_GE(host.checksScheduled, 1);
    // Later commands find the port closed: nothing is sent, the read fails.
    EXPECT_FALSE(SendAcknowledgedCommand(host, text, SelectCopySourceCommand, CopyReply));
    SendReset(host);
    EXPECT_FALSE(host.port.Connected());
}

}  // namespace
