// The simulated bootloader's monitor commands, seen from the host side of its port.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "BitwiseCrc16.h"
#include "SimDevice.h"
#include "SimPortClient.h"

namespace {

// Flash below this address must survive every erase and write; the application's area starts here.
constexpr std::uint32_t BootAreaSize = 0x2000;

// Eight upper-case digits with leading zeros, as the monitor commands here use for addresses and
// lengths: 4096 gives "00001000".
std::string Hex8(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// There is no SetUp: each test calls StartBootloader itself, so that it can choose the faults
// present from the start.
class SimBootloaderTest : public ::testing::Test {
  protected:
    // Can be called again in one test: the new simulator then replaces the old one, which is
    // destroyed by the assignment before the new one starts. A failed ASSERT in here only leaves
    // this helper, not the test that called it.
    void StartBootloader(std::vector<std::string> faults = {}) {
        SimOptions options;
        options.startInBootloader = true;
        options.faults = std::move(faults);
        sim_ = std::make_unique<SimDevice>(options);
        ASSERT_TRUE(sim_->Start()) << sim_->Error();
        ASSERT_TRUE(port_.Open(sim_->Root() + "/dev/ttyACM0"));
    }

    // Sends a block to the RAM buffer and copies it to flash at address, as the updater does.
    void WriteBlock(std::uint32_t address, const std::string& data) {
        const std::string length = Hex8(static_cast<std::uint32_t>(data.size()));
        ASSERT_TRUE(port_.Write("S20002400," + length + "#"));
        ASSERT_TRUE(port_.Write(data));
        // This only sets the source address; the next command gives the flash address and length
        // and does the copy.
        EXPECT_EQ(port_.Exchange("Y20002400,0#", 3), "Y\n\r");
        EXPECT_EQ(port_.Exchange("Y" + Hex8(address) + "," + length + "#", 3), "Y\n\r");
    }

    std::unique_ptr<SimDevice> sim_;
    SimPortClient port_;
};

TEST_F(SimBootloaderTest, EraseWriteAndChecksumOfABlock) {
    StartBootloader();
    std::string block;
    // Adding i / 256 makes each 256-byte stretch differ from the one before: byte 0 is 0x00 but
    // byte 256 is 0x01. A stretch written to the wrong place or twice would then show.
    for (int i = 0; i < 4096; ++i) block += static_cast<char>((i * 7 + i / 256) & 0xFF);

    EXPECT_EQ(port_.Exchange("X00002000#", 3), "X\n\r");
    WriteBlock(0x3000, block);
    const auto crc =
        BitwiseCrc16(reinterpret_cast<const std::uint8_t*>(block.data()), block.size());
    // The 16-bit checksum comes back padded to eight digits, so the reply is 1 + 8 + 3 = 12 bytes
    // long.
    EXPECT_EQ(port_.Exchange("Z00003000,00001000#", 12), "Z" + Hex8(crc) + "#\n\r");

    const std::vector<SimRecordEntry> record = sim_->Record();
    // The block has to appear in the record as one data entry with its full size, not as a series
    // of commands.
    EXPECT_TRUE(std::any_of(record.begin(), record.end(), [](const SimRecordEntry& entry) {
        return entry.direction == "rx" && entry.isData && entry.byteCount == 4096;
    }));

    const std::vector<std::uint8_t> flash = sim_->Flash();
    ASSERT_EQ(flash.size(), 256u * 1024u);
    EXPECT_TRUE(
        std::equal(block.begin(), block.end(), flash.begin() + 0x3000,
                   [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
    // The block fills 0x3000 to 0x3FFF, so its direct neighbours on both sides must still be
    // erased.
    EXPECT_EQ(flash[0x2FFF], 0xFF);
    EXPECT_EQ(flash[0x4000], 0xFF);
    EXPECT_EQ(flash.back(), 0xFF);
}

TEST_F(SimBootloaderTest, WritesOnlyClearBits) {
    StartBootloader();
    EXPECT_EQ(port_.Exchange("X00002000#", 3), "X\n\r");
    WriteBlock(0x2000, std::string(256, '\x3C'));
    WriteBlock(0x2000, std::string(256, '\xF5'));
    const std::vector<std::uint8_t> flash = sim_->Flash();
    ASSERT_FALSE(flash.empty());
    // The second write has no erase before it, so both patterns are ANDed: 0x3C & 0xF5 = 0x34.
    EXPECT_EQ(flash[0x2000], 0x34);
    EXPECT_EQ(flash[0x20FF], 0x34);
    EXPECT_EQ(flash[0x2100], 0xFF);
}

TEST_F(SimBootloaderTest, BootAreaResistsEraseAndWrite) {
    StartBootloader();
    const std::vector<std::uint8_t> before = sim_->Flash();
    ASSERT_FALSE(before.empty());

    // The erase is acknowledged as usual although it starts inside the boot area; the protection
    // shows only in the flash contents.
    EXPECT_EQ(port_.Exchange("X00000000#", 3), "X\n\r");
    // The 512 bytes run from 0x1F00 to 0x20FF. The first 256 fall in the boot area and must be
    // dropped, the last 256 must be written, and 0x2100 stays erased.
    WriteBlock(0x1F00, std::string(512, '\0'));

    const std::vector<std::uint8_t> after = sim_->Flash();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + BootAreaSize, after.begin()));
    EXPECT_EQ(after[BootAreaSize], 0x00);
    EXPECT_EQ(after[BootAreaSize + 0xFF], 0x00);
    EXPECT_EQ(after[BootAreaSize + 0x100], 0xFF);
}

TEST_F(SimBootloaderTest, IdentifiesAsASamd21ClassPart) {
    StartBootloader();
    const std::string version = port_.Exchange("V#", 80, 1000);
    EXPECT_EQ(version.rfind("v1.1 [", 0), 0u) << version;
    EXPECT_NE(version.find(":XYZ]"), std::string::npos) << version;
    EXPECT_EQ(version.substr(version.size() - 2), "\n\r");

    // After N# a read is answered with the raw bytes of the word, lowest first; without it the
    // monitor answers in text, such as the "0xff\n\r" in GarbageIsIgnored.
    EXPECT_EQ(port_.Exchange("N#", 2), "\n\r");
    EXPECT_EQ(port_.Exchange("wE000ED00,4#", 4), std::string("\x01\xC6\x0C\x41", 4));
    EXPECT_EQ(port_.Exchange("w41002018,4#", 4), std::string("\x05\x03\x01\x10", 4));
}

struct AckCase {
    const char* name;
    std::string fault;
    std::string expected;  // reply to the erase, or to the first copy-source command
    bool toErase;
};

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface instead of TestWithParam.
class SimAcknowledgementFaultTest : public SimBootloaderTest,
                                    public ::testing::WithParamInterface<AckCase> {};

TEST_P(SimAcknowledgementFaultTest, AcknowledgementGoesWrongAsAsked) {
    const AckCase& c = GetParam();
    StartBootloader({c.fault});
    std::string reply;
    if (c.toErase) {
        // The limit of 1000 is what the late and slow cases are measured against: an answer that
        // comes after it counts as an empty reply here.
        reply = port_.Exchange("X00002000#", 3, 1000);
    } else {
        // The faults of these cases concern the copy-source command alone, so the erase before it
        // must still be answered correctly.
        ASSERT_EQ(port_.Exchange("X00002000#", 3), "X\n\r");
        ASSERT_TRUE(port_.Write("S20002400,00000004#"));
        ASSERT_TRUE(port_.Write("abcd"));
        reply = port_.Exchange("Y20002400,0#", 3, 1000);
    }
    EXPECT_EQ(reply, c.expected);
}

// A wrong acknowledgement has its last two characters swapped but keeps its length, so only a
// comparison of the content finds it. The number after @ selects a block counted from 0: with @1
// the only block sent here, block 0, gets its normal answer.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimAcknowledgementFaultTest,
    ::testing::Values(AckCase{"EraseWrong", "ack-x=wrong", "X\r\n", true},
                      AckCase{"EraseMissing", "ack-x=missing", "", true},
                      AckCase{"EraseLate", "ack-x=late", "", true},
                      AckCase{"CopySourceWrong", "ack-ysrc=wrong@0", "Y\r\n", false},
                      AckCase{"CopySourceOtherBlock", "ack-ysrc=wrong@1", "Y\n\r", false},
                      AckCase{"EraseSlowerThanASecond", "slow-erase", "", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimBootloaderTest, LateAcknowledgementStillComes) {
    StartBootloader({"ack-x=late"});
    // The same fault gives nothing within 1000 in the case above; the longer wait shows that the
    // answer is delayed, not lost.
    EXPECT_EQ(port_.Exchange("X00002000#", 3, 5000), "X\n\r");
}

TEST_F(SimBootloaderTest, SlowEraseAnswersAfterTheTimeAsked) {
    StartBootloader({"slow-erase=1200"});
    EXPECT_EQ(port_.Exchange("X00002000#", 3, 1000), "");
    // Read sends nothing, so this must be the answer to the first erase command, which arrives
    // after about 1200.
    EXPECT_EQ(port_.Read(3, 2000), "X\n\r");
}

// The event text must match as a whole; a part of it is not enough.
bool Recorded(const SimDevice& sim, const std::string& event) {
    const std::vector<SimRecordEntry> record = sim.Record();
    return std::any_of(record.begin(), record.end(), [&event](const SimRecordEntry& entry) {
        return entry.direction == "event" && entry.text == event;
    });
}

// A host that stops in the middle of a block leaves the monitor waiting for the rest: what
// comes next is taken as data, whatever it says, until the device is unplugged.
TEST_F(SimBootloaderTest, BlockWhoseBytesStopComingHoldsTheMonitorUntilUnplugged) {
    // Covers a block that stops before its first byte and one that stops in the middle.
    for (const int sent : {0, 100}) {
        SCOPED_TRACE(sent);
        port_.Close();
        StartBootloader({"stall-block=0@" + std::to_string(sent)});
        ASSERT_EQ(port_.Exchange("X00002000#", 3), "X\n\r");
        ASSERT_TRUE(port_.Write("S20002400,00000200#"));
        ASSERT_TRUE(port_.Write(std::string(512, 'a')));
        EXPECT_EQ(port_.Exchange("Y20002400,0#", 3, 500), "") << "lost on the way";
        EXPECT_TRUE(Recorded(*sim_, "bytes stop coming in block 0 after " + std::to_string(sent)));

        // With the fault gone the bytes get through again, yet the monitor still waits for the
        // rest of its block, so commands are swallowed as data.
        ASSERT_TRUE(sim_->ClearFaults(0));
        EXPECT_EQ(port_.Exchange("X00002000#", 3, 1000), "") << "taken as data";
        EXPECT_EQ(port_.Exchange("WE000ED0C,05FA0004#", 3, 500), "") << "so is the reset";
        EXPECT_EQ(sim_->State(), SimState::Bootloader);

        ASSERT_TRUE(sim_->Replug(0));
        // The erase and reset commands count towards the block with their 10 and 19 characters:
        // after 100 bytes that makes 129 of 512. The copy command sent while the fault was active
        // is lost and does not count.
        EXPECT_TRUE(Recorded(
            *sim_, "leaves with " + std::to_string(sent + 10 + 19) + " of 512 bytes of block 0"));
        port_.Close();
        ASSERT_TRUE(port_.Open(sim_->Root() + sim_->PortName(0)));
        EXPECT_EQ(port_.Exchange("X00002000#", 3), "X\n\r");
    }
}

TEST_F(SimBootloaderTest, ChecksumReplyFaults) {
    StartBootloader({"z-reply=short"});
    // Twelve bytes are asked for, but the shortened reply ends after five.
    EXPECT_EQ(port_.Exchange("Z00002000,00000010#", 12, 500).size(), 5u);
    ASSERT_TRUE(sim_->SetFault(0, "z-reply=missing"));
    EXPECT_EQ(port_.Exchange("Z00002000,00000010#", 12, 500), "");
}

TEST_F(SimBootloaderTest, GarbageIsIgnored) {
    StartBootloader();
    std::string garbage;
    // The eleven characters repeat and include '#', so the monitor keeps meeting a command's end
    // with nothing valid before it.
    for (int i = 0; i < 2000; ++i) garbage += "\x01\xFFqk,,#zz\r\n"[i % 11];
    ASSERT_TRUE(port_.Write(garbage));
    EXPECT_EQ(port_.Read(1, 300), "");
    // Well-formed commands with absurd arguments.
    for (const char* command : {"Y00000000,0#", "Y00002000,FFFFFFFF#", "R00000000,00000000#", "w,#",
                                "S#", "WFFFFFFFF,FFFFFFFF#", "X#", "oFFFFFFFF,1#"})
        ASSERT_TRUE(port_.Write(command));
    // The replies are read in the order of the commands: one for each Y, then the one for o. A
    // reply to any command in between would shift these reads, and if S# waited for data, it would
    // swallow the commands after it.
    EXPECT_EQ(port_.Read(3, 3000), "Y\n\r");
    EXPECT_EQ(port_.Read(3, 3000), "Y\n\r");
    EXPECT_EQ(port_.Read(6, 3000), "0xff\n\r") << "the byte of the word written just before";
    EXPECT_EQ(port_.Exchange("N#", 2), "\n\r");
    EXPECT_EQ(sim_->State(), SimState::Bootloader);
}

}  // namespace
