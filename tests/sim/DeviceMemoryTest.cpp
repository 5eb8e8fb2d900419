/*
 * Pins down the flash model in DeviceMemory: erasing sets bits, programming can only clear them,
 * and the first ProtectedSize bytes resist both. Each test builds its own DeviceMemory, so no
 * state passes from one to the next. The reading calls then show what the erase and program calls
 * before them left behind.
 */
#include <gtest/gtest.h>

#include <vector>

#include "DeviceMemory.h"

namespace {

TEST(DeviceMemoryTest, ProgrammingOnlyClearsBitsAndEraseSetsThemAgain) {
    DeviceMemory memory;
    memory.EraseFrom(0x4000);
    const std::uint8_t high = 0xF0, low = 0x3C;
    memory.Program(0x4000, &high, 1);
    EXPECT_EQ(memory.ReadByte(0x4000), 0xF0);
    // Programming without an erase ANDs into what is there: 0xF0 & 0x3C = 0x30.
    memory.Program(0x4000, &low, 1);
    EXPECT_EQ(memory.ReadByte(0x4000), 0x30);
    memory.EraseFrom(0x4000);
    EXPECT_EQ(memory.ReadByte(0x4000), 0xFF);
}

TEST(DeviceMemoryTest, EraseWorksOnWholeRowsToTheEndAndSparesTheBootArea) {
    DeviceMemory memory;
    const std::vector<std::uint8_t> bootArea(memory.Flash().begin(),
                                             memory.Flash().begin() + DeviceMemory::ProtectedSize);
    const std::vector<std::uint8_t> zeros(DeviceMemory::FlashSize, 0);
    // With zeros in all of the flash that can be programmed, an erased byte stands out as 0xFF.
    memory.Program(0, zeros.data(), DeviceMemory::FlashSize);

    // The start is rounded down to its row, 0x2345 to 0x2300, and the return value counts the rows
    // from there to the end.
    EXPECT_EQ(memory.EraseFrom(0x2345), (DeviceMemory::FlashSize - 0x2300) / DeviceMemory::RowSize);
    EXPECT_EQ(memory.ReadByte(0x22FF), 0x00);
    EXPECT_EQ(memory.ReadByte(0x2300), 0xFF);
    EXPECT_EQ(memory.ReadByte(DeviceMemory::FlashSize - 1), 0xFF);

    memory.EraseFrom(0);
    EXPECT_TRUE(std::equal(bootArea.begin(), bootArea.end(), memory.Flash().begin()));
    EXPECT_EQ(memory.ReadByte(DeviceMemory::ProtectedSize), 0xFF);
}

TEST(DeviceMemoryTest, ProgrammingRefusesTheBootAreaAndThePastEnd) {
    DeviceMemory memory;
    memory.EraseFrom(0);
    const std::uint8_t before = memory.ReadByte(DeviceMemory::ProtectedSize - 1);
    const std::vector<std::uint8_t> zeros(8, 0);

    // The range straddles the boundary. Four bytes are refused and the other four still written,
    // so a partial refusal does not cancel the call.
    auto result = memory.Program(DeviceMemory::ProtectedSize - 4, zeros.data(), 8);
    EXPECT_EQ(result.refused, 4u);
    EXPECT_EQ(result.written, 4u);
    EXPECT_EQ(memory.ReadByte(DeviceMemory::ProtectedSize - 1), before);
    EXPECT_EQ(memory.ReadByte(DeviceMemory::ProtectedSize), 0x00);

    result = memory.Program(DeviceMemory::FlashSize - 2, zeros.data(), 8);
    EXPECT_EQ(result.written, 2u);
    EXPECT_EQ(result.refused, 6u);
}

TEST(DeviceMemoryTest, VersionMarkerAndApplicationPresence) {
    DeviceMemory memory;
    memory.InstallApplication("3.30");
    EXPECT_TRUE(memory.ApplicationPresent());
    EXPECT_EQ(memory.VersionMarker(), "3.30");

    memory.EraseFrom(DeviceMemory::ProtectedSize);
    EXPECT_FALSE(memory.ApplicationPresent());
    EXPECT_EQ(memory.VersionMarker(), "");

    // The marker is found at an odd place, behind two stray characters, and the version ends at
    // the space.
    const std::string text = "xxMERVIX-FW 12.05 build";
    memory.Program(0x9000, reinterpret_cast<const std::uint8_t*>(text.data()),
                   static_cast<std::uint32_t>(text.size()));
    EXPECT_EQ(memory.VersionMarker(), "12.05");
}

}  // namespace
