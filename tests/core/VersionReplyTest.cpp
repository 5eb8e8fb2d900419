#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/DeviceState.h"
#include "core/VersionReply.h"

namespace {

struct ReplyCase {
    std::string reply;
    std::int32_t major;
    std::int32_t minor;
    std::int32_t hardwareType;
};

void PrintTo(const ReplyCase& c, std::ostream* out) {
    *out << testing::PrintToString(c.reply);
}

class VersionReplyTable : public testing::TestWithParam<ReplyCase> {};

// A case lists each value as read, -1 where it cannot be; a reply with any
// -1 is no reply at all.
TEST_P(VersionReplyTable, ReadsEachValueOrNothing) {
    const ReplyCase& c = GetParam();
    const std::optional<VersionReply> parsed = ParseVersionReply(c.reply);
    ASSERT_EQ(parsed.has_value(), c.major != -1 && c.minor != -1 && c.hardwareType != -1);
    if (!parsed) return;
    EXPECT_EQ(parsed->version.major, c.major);
    EXPECT_EQ(parsed->version.minor, c.minor);
    EXPECT_EQ(parsed->hardwareType, c.hardwareType);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Replies, VersionReplyTable,
    testing::Values(
        ReplyCase{"SW 3.33, HW 1", 3, 33, 1}, ReplyCase{"SW 3.30, HW 2", 3, 30, 2},
        ReplyCase{"SW 3.05, HW 1", 3, 5, 1}, ReplyCase{"SW 10.0, HW 0", 10, 0, 0},
        // Without "SW " the text is read from its start.
        ReplyCase{"3.33, HW 1", 3, 33, 1},
        // Anything before "SW " goes with it.
        ReplyCase{"\nSW 3.33, HW 1", 3, 33, 1}, ReplyCase{"xx SW 3.33, HW 1", 3, 33, 1},
        ReplyCase{"\0SW 3.33, HW 1"s, 3, 33, 1},
        // The integer rule: blanks before, sign, "$" and "0x" hexadecimal.
        ReplyCase{"SW  3. 33, HW  +3", 3, 33, 3}, ReplyCase{"SW $A.0x1F, HW $2", 10, 31, 2},
        // Missing parts.
        ReplyCase{"SW 3.33", 3, -1, 33}, ReplyCase{"SW 333, HW 1", -1, 333, 1},
        ReplyCase{"", -1, -1, -1}, ReplyCase{"SW ", -1, -1, -1},
        // Values that are not integers, or spell -1.
        ReplyCase{"SW 3.33, HW x", 3, 33, -1}, ReplyCase{"SW 3.33, HW -1", 3, 33, -1},
        ReplyCase{"SW 3.33, HW 1 ", 3, 33, -1}, ReplyCase{"SW 3.33,HW 1", 3, -1, -1},
        ReplyCase{"SW x.33, HW 1", -1, 33, 1}, ReplyCase{"sw 3.33, HW 1", -1, 33, 1},
        ReplyCase{"SW 3.33, hw 1", 3, -1, -1},
        // Only the first occurrence of each separator counts.
        ReplyCase{"SW 3.3.3, HW 1", 3, -1, 1}, ReplyCase{"SW 3.33, HW 1, HW 2", 3, 33, -1},
        // Out of 32-bit range, NULs and high bytes are not integers.
        ReplyCase{"SW 2147483648.1, HW 1", -1, 1, 1}, ReplyCase{"SW 3.33, HW 1\0"s, 3, 33, -1},
        ReplyCase{"SW \xFF.33, HW 1", -1, 33, 1},
        ReplyCase{"SW 2147483647.0, HW 1", 2147483647, 0, 1}));

TEST(ModelName, NamesOnlyTheTwoKnownHardwareTypes) {
    EXPECT_EQ(ModelName(1), "MERVIX-3G");
    EXPECT_EQ(ModelName(2), "MERVIX-4G");
    for (const std::int32_t other : {0, 3, -1, 100}) EXPECT_EQ(ModelName(other), "MERVIX") << other;
}

TEST(FirmwareVersionOrder, ComparesMajorThenMinorAsNumbers) {
    EXPECT_LT((FirmwareVersion{3, 5}), (FirmwareVersion{3, 30}));
    EXPECT_LT((FirmwareVersion{2, 50}), (FirmwareVersion{3, 0}));
    EXPECT_EQ((FirmwareVersion{3, 33}), (FirmwareVersion{3, 33}));
    EXPECT_GT((FirmwareVersion{4, 0}), (FirmwareVersion{3, 33}));
    EXPECT_EQ(VersionText({3, 5}), "v3.5");
    EXPECT_EQ(VersionNumbers({10, 0}), "10.0");
}

}  // namespace
