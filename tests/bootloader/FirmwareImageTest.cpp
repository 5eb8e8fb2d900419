#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bootloader/FirmwareImage.h"

namespace {

std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

TEST(FirmwareImage, ReadsInOrderInBlocksUntilTheEnd) {
    struct Case {
        std::size_t size;
        std::vector<std::size_t> reads;  // counts of successive 4096-byte reads
    };
    const Case cases[] = {
        {0, {0, 0}},
        {1, {1, 0}},
        {4095, {4095, 0}},
        {4096, {4096, 0}},
        {8192, {4096, 4096, 0}},
        {72832, {4096, 4096, 4096, 4096, 4096, 4096, 4096, 4096, 4096, 4096,
                 4096, 4096, 4096, 4096, 4096, 4096, 4096, 3200, 0,    0}},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> bytes = Pattern(c.size);
        FirmwareImage image(bytes);
        EXPECT_EQ(image.Size(), c.size);
        std::vector<std::uint8_t> readBack;
        std::vector<std::uint8_t> block(4096);
        for (std::size_t expected : c.reads) {
            const std::size_t n = image.Read(block.data(), block.size());
            ASSERT_EQ(n, expected) << "size " << c.size;
            readBack.insert(readBack.end(), block.begin(), block.begin() + n);
        }
        EXPECT_EQ(readBack, bytes) << "size " << c.size;
        if (c.size > 0) {
            EXPECT_EQ(std::vector(image.Memory(), image.Memory() + c.size), bytes);
        }
    }
}

TEST(FirmwareImage, SmallReadsDoNotOverrunTheBuffer) {
    FirmwareImage image(Pattern(10));
    std::uint8_t buffer[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(image.Read(buffer, 3), 3u);
    EXPECT_EQ(buffer[3], 0xAA);
    EXPECT_EQ(image.Read(buffer, 3), 3u);
    EXPECT_EQ(image.Read(buffer, 3), 3u);
    EXPECT_EQ(image.Read(buffer, 3), 1u);
    EXPECT_EQ(buffer[0], Pattern(10)[9]);
    EXPECT_EQ(image.Read(buffer, 3), 0u);
}

class FirmwareImageFile : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/mervix-image-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(FirmwareImageFile, LoadFileGivesTheFileBytes) {
    for (std::size_t size : {0u, 3u, 72832u}) {
        const std::vector<std::uint8_t> bytes = Pattern(size);
        const auto path = dir_ / ("image-" + std::to_string(size) + ".bin");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        const auto image = FirmwareImage::LoadFile(path.string());
        ASSERT_TRUE(image.has_value()) << size;
        EXPECT_EQ(image->Size(), size);
        EXPECT_EQ(std::vector(image->Memory(), image->Memory() + image->Size()), bytes);
    }
}

TEST_F(FirmwareImageFile, LoadFileRefusesWhatIsNotAReadableFile) {
    EXPECT_FALSE(FirmwareImage::LoadFile((dir_ / "missing.bin").string()).has_value());
    EXPECT_FALSE(FirmwareImage::LoadFile(dir_.string()).has_value());
    EXPECT_FALSE(FirmwareImage::LoadFile("").has_value());
}

}  // namespace
