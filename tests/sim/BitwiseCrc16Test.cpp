/*
 * Checks BitwiseCrc16 against a table of inputs with known results, including an empty input,
 * which must give 0, and bytes with the top bit set.
 */
#include <gtest/gtest.h>

#include <string>

#include "BitwiseCrc16.h"

namespace {

struct CrcCase {
    std::string data;
    std::uint16_t expected;
};

TEST(BitwiseCrc16Test, MatchesTheXmodemReferenceValues) {
    const CrcCase cases[] = {
        {"123456789", 0x31C3},  // the catalogue's check value
        {"", 0x0000},
        {"A", 0x58E5},
        {std::string(4, '\xFF'), 0x99CF},
    };
    for (const CrcCase& c : cases) {
        SCOPED_TRACE(c.data);
        EXPECT_EQ(BitwiseCrc16(reinterpret_cast<const std::uint8_t*>(c.data.data()), c.data.size()),
                  c.expected);
    }
}

}  // namespace
