// The icon file drawn at build time: nine-image layout minus the 8-bit 64
// (five 32-bit PNG images, three 8-bit palette bitmaps), each entry pointing
// at a well-formed image of its stated size.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t Le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b.at(at + i);
    return v;
}

std::uint32_t Be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return (b.at(at) << 24) | (b.at(at + 1) << 16) | (b.at(at + 2) << 8) | b.at(at + 3);
}

TEST(IconFileTest, HoldsTheIconImagesInOrder) {
    const auto ico = ReadFileBytes(std::string(MERVIX_TEST_PICTURES_DIR) + "/mervix-updater.ico");
    ASSERT_GE(ico.size(), 6u);
    EXPECT_EQ(Le(ico, 0, 2), 0u);
    EXPECT_EQ(Le(ico, 2, 2), 1u) << "icon type";
    struct Expected {
        unsigned size, bits;
    };
    const std::vector<Expected> expected = {{256, 32}, {64, 32}, {48, 32}, {32, 32},
                                            {16, 32},  {48, 8},  {32, 8},  {16, 8}};
    ASSERT_EQ(Le(ico, 4, 2), expected.size());

    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const std::size_t entry = 6 + 16 * i;
        const unsigned size = expected[i].size;
        EXPECT_EQ(ico.at(entry), size % 256);
        EXPECT_EQ(ico.at(entry + 1), size % 256);
        EXPECT_EQ(Le(ico, entry + 6, 2), expected[i].bits);
        const std::uint32_t length = Le(ico, entry + 8, 4);
        const std::uint32_t offset = Le(ico, entry + 12, 4);
        ASSERT_LE(std::size_t{offset} + length, ico.size());
        if (expected[i].bits == 32) {
            // PNG signature, then the IHDR chunk with width and height.
            EXPECT_EQ(Be32(ico, offset), 0x89504E47u);
            EXPECT_EQ(Be32(ico, offset + 16), size);
            EXPECT_EQ(Be32(ico, offset + 20), size);
        } else {
            // BITMAPINFOHEADER: height doubled for the mask; 8 bits per pixel;
            // header, palette, pixels and mask fill the entry exactly.
            EXPECT_EQ(Le(ico, offset, 4), 40u);
            EXPECT_EQ(Le(ico, offset + 4, 4), size);
            EXPECT_EQ(Le(ico, offset + 8, 4), size * 2);
            EXPECT_EQ(Le(ico, offset + 14, 2), 8u);
            const std::uint32_t maskStride = ((size + 31) / 32) * 4;
            EXPECT_EQ(length, 40 + 256 * 4 + size * size + maskStride * size);
        }
    }
}

}  // namespace
