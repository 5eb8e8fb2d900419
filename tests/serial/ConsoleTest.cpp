/*
 * Checks the text dialogue with the device: a command is sent, its echo is read back byte by byte,
 * and then a reply line ending in CR is read. RequestBootloaderRestart joins both halves. The peer
 * is told beforehand how many request bytes to expect and what to answer, because the call under
 * test blocks until the answer comes. Besides the result, the tests check how many bytes stay
 * queued, which shows where reading stopped. checksScheduled tells a fault of the port from a mere
 * wrong answer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SerialTestHost.h"
#include "serial/Console.h"
#include "serial/Deadline.h"

namespace {

struct EchoCase {
    const char* name;
    std::string deviceSends;  // after it has received "ver;"
    bool accepted;
    int leftQueued;  // nothing is read past the echo or past a wrong byte
};

}  // namespace

TEST_F(PtyTest, EchoOfVerIsCheckedByteForByte) {
    // One prompt is skipped, and only before the first echo byte. In ">>ver;" the second > is
    // compared with v and fails, leaving the 4 bytes of "ver;"; in "v>er;" the > is compared with
    // e, leaving 3. The answer "SW 3.30, HW 1" and its CR make up the 14 bytes left behind a good
    // echo.
    const EchoCase cases[] = {
        {"plain echo", "ver;", true, 0},
        {"one prompt before the echo", ">ver;", true, 0},
        {"echo followed by the answer", "ver;SW 3.30, HW 1\r", true, 14},
        {"two prompts", ">>ver;", false, 4},
        {"prompt after the first echo byte", "v>er;", false, 3},
        {"upper-case echo", "VER;", false, 3},
        {"NUL and 0xFF instead of an echo", std::string("\0\xff\0\xff", 4), false, 3},
    };
    for (const EchoCase& c : cases) {
        SCOPED_TRACE(c.name);
        peer.AnswerRequest(4, c.deviceSends);
        // Bytes left over from the previous case are still queued here; sending the command
        // discards them, or they would be taken for the echo.
        EXPECT_EQ(SendConsoleCommand(host, "ver;", 500), c.accepted);
        EXPECT_EQ(peer.Request(), "ver;");
        // The call can return before the peer's last bytes have arrived, so the count is waited
        // for and not read at once.
        WaitForWaiting(c.leftQueued);
    }
    // A wrong echo is an answer, not a port fault, so no check of the port is scheduled.
    EXPECT_EQ(host.checksScheduled, 0);
}

TEST_F(PtyTest, NoEchoFailsAfterTheDefaultTimeout) {
    const std::int64_t start = NowMilliseconds();
    // A timeout of 0 selects the default, which grows with the length of the command.
    EXPECT_FALSE(SendConsoleCommand(host, "ver;", 0));  // 4 x 250 + 1000 ms
    const std::int64_t took = NowMilliseconds() - start;
    EXPECT_GE(took, 1999);
    EXPECT_LT(took, 6000);
    // Room for a fifth byte shows that the command went out once and with nothing added.
    EXPECT_EQ(peer.Receive(5, 500), "ver;");
}

TEST_F(PtyTest, AnExplicitTimeoutIsUsedUnchangedForEveryEchoByte) {
    peer.AnswerRequest(4, ">v");  // then silence
    const std::int64_t start = NowMilliseconds();
    EXPECT_FALSE(SendConsoleCommand(host, "ver;", 500));
    const std::int64_t took = NowMilliseconds() - start;
    EXPECT_GE(took, 499);
    EXPECT_LT(took, 1900);  // not the 2000 ms default
}

TEST_F(PtyTest, TheTimeoutCountsAfreshForEachByte) {
    // Four echo bytes 300 ms apart: 1200 ms in all, but never 500 ms for one.
    peer.AnswerRequest(4, "");
    const std::uint8_t command[] = {'v', 'e', 'r', ';'};
    std::thread slowEcho([this] {
        peer.Request();
        for (const char* b : {"v", "e", "r", ";"}) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            peer.Send(b);
        }
    });
    EXPECT_TRUE(SendEchoedCommand(host, command, 4, 2000));
    // The thread uses the fixture's peer, so it has to end before the test does.
    slowEcho.join();
}

TEST_F(PtyTest, SendConsoleCommandOnAClosedPortFailsAtOnceWithoutACheck) {
    host.port.Close();
    const std::int64_t start = NowMilliseconds();
    // The write sends nothing on a closed port, so the 2000 ms wait for an echo is never begun.
    EXPECT_FALSE(SendConsoleCommand(host, "ver;", 0));
    EXPECT_LT(NowMilliseconds() - start, 1000);
    EXPECT_EQ(host.checksScheduled, 0);
}

TEST_F(PtyTest, HangUpDuringTheEchoFailsAndSchedulesTheCheck) {
    peer.AnswerRequest(4, "ve");
    std::thread hangUp([this] {
        peer.Request();
        // The pause lets "ve" arrive first, so the hang-up meets the read that waits for the third
        // byte.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        peer.HangUp();
    });
    EXPECT_FALSE(SendConsoleCommand(host, "ver;", 5000));
    hangUp.join();
    EXPECT_FALSE(host.port.Connected());
    EXPECT_EQ(host.checksScheduled, 1);
}

namespace {

struct ReplyCase {
    const char* name;
    std::string deviceSends;
    bool success;
    int leftQueued;
};

}  // namespace

TEST_F(PtyTest, SuccessReplyIsComparedByteForByte) {
    // A reply is read up to its CR or to 19 bytes, whichever comes first: 18 letters and a CR are
    // taken whole, while of 20 letters the last stays queued. The row with a NUL gives its length
    // because the literal would otherwise end there.
    const ReplyCase cases[] = {
        {"exact", "Success!\r", true, 0},
        {"more bytes behind it stay queued", "Success!\rver;", true, 4},
        {"lower-case letter", "success!\r", false, 0},
        {"line feed before the CR", "Success!\n\r", false, 0},
        {"text before it", "OK Success!\r", false, 0},
        {"19 bytes ending in CR are read whole", "ABCDEFGHIJKLMNOPQR\r", false, 0},
        {"19 bytes without CR: no 20th byte read", "ABCDEFGHIJKLMNOPQRST", false, 1},
        {"NUL and 0xFF", std::string("Succ\0ss\xff\r", 9), false, 0},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Writes no bytes; with the last argument true it only empties the input queue of what the
        // previous case left.
        ASSERT_EQ(PortWrite(host, "", 0, true), 0);
        SendAndSettle(c.deviceSends);
        EXPECT_EQ(ExpectSuccessReply(host), c.success);
        EXPECT_EQ(host.port.InputCount(), c.leftQueued);
    }
    EXPECT_EQ(host.checksScheduled, 0);
}

TEST_F(PtyTest, MissingReplyFailsAfterTheByteTimeout) {
    SendAndSettle("Succ");
    const std::int64_t start = NowMilliseconds();
    EXPECT_FALSE(ExpectSuccessReply(host));
    const std::int64_t took = NowMilliseconds() - start;
    // The four bytes are there at once, so the time measured is the wait for the fifth, 1000 ms
    // less one for rounding.
    EXPECT_GE(took, 999);
    EXPECT_LT(took, 5000);
}

TEST_F(PtyTest, ReadReplyLineStoresTheLineWithItsCrAndANul) {
    SendAndSettle("SW 3.30, HW 1\rnext");
    char buffer[32];
    // Filled with X so that the terminating NUL can only come from the call.
    std::memset(buffer, 'X', sizeof buffer);
    ASSERT_TRUE(ReadReplyLine(host, buffer, sizeof buffer, 100));
    EXPECT_STREQ(buffer, "SW 3.30, HW 1\r");
    EXPECT_EQ(host.port.InputCount(), 4);
}

TEST_F(PtyTest, ReadReplyLineNeverWritesPastItsCapacity) {
    // One byte of the capacity is kept for the NUL. With "a\rb" waiting, capacity 2 takes just the
    // a and fails for lack of a CR; capacity 3 takes a and CR, succeeds and leaves the b.
    const struct {
        std::uint32_t capacity;
        bool read;
        int leftQueued;
    } cases[] = {
        {0, false, 3},  // no room even for the NUL: nothing read
        {1, false, 3},
        {2, false, 2},
        {3, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capacity);
        ASSERT_EQ(PortWrite(host, "", 0, true), 0);
        SendAndSettle("a\rb");
        char buffer[8];
        std::memset(buffer, 'X', sizeof buffer);
        EXPECT_EQ(ReadReplyLine(host, buffer, c.capacity, 100), c.read);
        EXPECT_EQ(host.port.InputCount(), c.leftQueued);
        // Everything from the capacity onwards must still hold the fill.
        for (std::uint32_t i = c.capacity; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 'X') << i;
    }
}

namespace {

struct RestartCase {
    std::int32_t n;
    std::string text;
};

}  // namespace

TEST_F(PtyTest, BootloaderRestartSendsExactlyTheCommandText) {
    // The lowest value is written as a subtraction because 2147483648 by itself does not fit an
    // int.
    const RestartCase cases[] = {
        {3000, "rst boot 3000;"},
        {0, "rst boot 0;"},
        {-5, "rst boot -5;"},
        {2147483647, "rst boot 2147483647;"},
        {-2147483647 - 1, "rst boot -2147483648;"},
    };
    for (const RestartCase& c : cases) {
        SCOPED_TRACE(c.text);
        peer.AnswerRequest(c.text.size(), ">" + c.text + "Success!\r");
        EXPECT_TRUE(RequestBootloaderRestart(host, c.n));
        EXPECT_EQ(peer.Request(), c.text);
        EXPECT_EQ(peer.Receive(1, 100), "");  // nothing added: no CR, no LF
    }
}

TEST_F(PtyTest, BootloaderRestartNeedsEchoAndSuccess) {
    // In the wrong echo the 13th byte is 1 instead of 0. Reading stops there and leaves the
    // semicolon, "Success!" and the CR, 10 bytes in all.
    const struct {
        const char* name;
        std::string deviceSends;
        bool result;
        int leftQueued;
    } cases[] = {
        {"echo and success", "rst boot 3000;Success!\r", true, 0},
        {"other answer", "rst boot 3000;Failed\r", false, 0},
        {"wrong echo: the rest is not read", "rst boot 3001;Success!\r", false, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 14 is the length of "rst boot 3000;", after which the peer answers.
        peer.AnswerRequest(14, c.deviceSends);
        EXPECT_EQ(RequestBootloaderRestart(host, 3000), c.result);
        EXPECT_EQ(peer.Request(), "rst boot 3000;");
        WaitForWaiting(c.leftQueued);
    }
}
