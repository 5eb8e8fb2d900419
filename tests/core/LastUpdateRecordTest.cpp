// The window's record of its last update: the exchanges over a real
// pseudo-terminal, the phases and the end in their order, and a bound that a
// device flooding its port cannot push the record past.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "PtyPeer.h"
#include "core/LastUpdateRecord.h"
#include "serial/ComPort.h"
#include "serial/SerialLink.h"

namespace {

// The port's owner, watched by the record as the device thread's is.
class RecordedHost : public SerialHost {
  public:
    ComPort& SerialPort() override { return port; }
    void ScheduleImmediatePortCheck() override {}
    SerialTrace* Trace() override { return &record.Trace(); }

    ComPort port;
    LastUpdateRecord record;
};

class LastUpdateRecordTest : public testing::Test {
  protected:
    void SetUp() override {
        host.port.SetPort(peer.SlavePath());
        host.port.Open();
    }

    std::string ReadReply(std::uint32_t count) {
        std::string reply(count, '\0');
        const std::int32_t got = PortRead(host, reply.data(), count, 2000);
        reply.resize(static_cast<std::size_t>(std::max(got, 0)));
        return reply;
    }

    PtyPeer peer;
    RecordedHost host;
};

bool Holds(const std::vector<std::string>& lines, const std::string& piece) {
    return std::any_of(lines.begin(), lines.end(), [&piece](const std::string& line) {
        return line.find(piece) != std::string::npos;
    });
}

TEST_F(LastUpdateRecordTest, KeepsTheExchangesPhasesAndEndOfTheLastUpdateOnly) {
    EXPECT_FALSE(host.record.Copy());

    host.record.Start();
    host.record.Phase(UpdatePhase::RestartingIntoBootloader);
    PortWriteText(host, "rst boot 3000;", true);
    peer.Send("rst boot 3000;Success!\r");
    EXPECT_EQ(ReadReply(14), "rst boot 3000;");
    EXPECT_EQ(ReadReply(9), "Success!\r");
    host.record.Phase(UpdatePhase::Erasing);
    PortWrite(host, "X00002000#", 10, true);
    EXPECT_EQ(ReadReply(3), "");  // the device stays silent
    UpdateOutcome refused;
    refused.end = UpdateEnd::EraseNotAcknowledged;
    refused.left = DeviceLeft::InBootloader;
    host.record.Ended(refused);

    const auto first = host.record.Copy();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->phases, (std::vector<UpdatePhase>{UpdatePhase::RestartingIntoBootloader,
                                                       UpdatePhase::Erasing}));
    ASSERT_TRUE(first->outcome);
    EXPECT_EQ(first->outcome->end, UpdateEnd::EraseNotAcknowledged);
    // In the order they happened, each line after the time since the start.
    const std::vector<std::string> expected = {
        "== restarting-into-bootloader",
        "-> \"rst boot 3000;\"",
        "<- \"rst boot 3000;\"",
        "<- \"Success!\\r\"",
        "== erasing",
        "-> \"X00002000#\"",
        "<- nothing of 3 bytes within 2000 ms",
        "== end: erase-not-acknowledged",
    };
    ASSERT_EQ(first->trace.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::string& line = first->trace[i];
        EXPECT_TRUE(line.starts_with("[   ")) << line;
        EXPECT_NE(line.find(" s] " + expected[i]), std::string::npos) << line;
    }

    host.record.Start();
    const auto second = host.record.Copy();
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->trace.empty());
    EXPECT_TRUE(second->phases.empty());
    EXPECT_FALSE(second->outcome);
    EXPECT_GE(second->startedAt, first->startedAt);
}

TEST_F(LastUpdateRecordTest, ADeviceFloodingItsPortCannotGrowTheRecordPastItsBound) {
    // About 2 MB of numbered lines, read 64 bytes at a time as a counted read
    // would: some 32000 trace lines, many times the bound.
    std::string flood;
    for (int line = 0; flood.size() < 2'000'000; ++line)
        flood += "garbage " + std::to_string(1000000 + line) + " from the device\r";
    flood += std::string(64 - flood.size() % 64 - 4, '.') + "END\r";
    ASSERT_EQ(flood.size() % 64, 0u);

    host.record.Start();
    host.record.Phase(UpdatePhase::Verifying);
    PortWriteText(host, "Z00002000,00011C80#", true);
    std::thread device([this, &flood] { peer.Send(flood); });
    std::size_t got = 0;
    while (got < flood.size()) {
        const std::string piece = ReadReply(64);
        if (piece.empty()) break;
        got += piece.size();
    }
    device.join();
    ASSERT_EQ(got, flood.size());
    UpdateOutcome missing;
    missing.end = UpdateEnd::ChecksumMissing;
    host.record.Ended(missing);

    const auto record = host.record.Copy();
    ASSERT_TRUE(record);
    std::size_t bytes = 0;
    for (const std::string& line : record->trace) {
        bytes += line.size() + LastUpdateRecord::kLineOverheadBytes;
        EXPECT_LE(line.size(), LastUpdateRecord::kLongestLine + 3);
    }
    EXPECT_LE(bytes, LastUpdateRecord::kBoundBytes + 100);  // the "left out" line
    EXPECT_GE(bytes, LastUpdateRecord::kBoundBytes * 9 / 10);
    // The start of the exchange and its latest lines are kept, the middle
    // counted.
    EXPECT_NE(record->trace[0].find("== verifying"), std::string::npos);
    EXPECT_NE(record->trace[1].find("-> \"Z00002000,00011C80#\""), std::string::npos);
    EXPECT_TRUE(Holds(record->trace, "\"garbage 1000000 from the device\\rgar"));
    EXPECT_TRUE(Holds(record->trace, " lines left out …"));
    EXPECT_FALSE(Holds(record->trace, "garbage 1010000 "));
    EXPECT_NE(record->trace[record->trace.size() - 2].find("END\\r\""), std::string::npos);
    EXPECT_NE(record->trace.back().find("== end: checksum-missing"), std::string::npos);
    ASSERT_TRUE(record->outcome);
    EXPECT_EQ(record->outcome->end, UpdateEnd::ChecksumMissing);
}

}  // namespace
