// The executables carry the build's firmware image: what the program's own
// loader reads back equals the image file of the build.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "bootloader/FirmwareImage.h"

namespace {

// A file that cannot be opened gives an empty vector, not an error, so callers must check for
// emptiness.
std::vector<std::uint8_t> ReadFileBytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EmbeddedImageTest, CarriedBytesEqualTheBuildsImageFile) {
    const std::vector<std::uint8_t> file = ReadFileBytes(MERVIX_TEST_IMAGE_FILE);
    ASSERT_FALSE(file.empty()) << "cannot read " << MERVIX_TEST_IMAGE_FILE;

    const std::span<const std::uint8_t> embedded = EmbeddedFirmwareImageBytes();
    // The sizes must agree before the bytes are compared: std::equal takes its length from the
    // first range alone and would read past the end of a shorter file.
    ASSERT_EQ(embedded.size(), file.size());
    EXPECT_TRUE(std::equal(embedded.begin(), embedded.end(), file.begin()));
}

TEST(EmbeddedImageTest, LoaderGivesTheCarriedImageByteForByte) {
    const std::vector<std::uint8_t> file = ReadFileBytes(MERVIX_TEST_IMAGE_FILE);
    const auto image = FirmwareImage::LoadEmbedded();
    // Stops the test here, as the lines below dereference the optional.
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->Size(), file.size());
    EXPECT_EQ(std::vector<std::uint8_t>(image->Bytes().begin(), image->Bytes().end()), file);
}

}  // namespace
