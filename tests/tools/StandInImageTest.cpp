// The stand-in firmware image: layout of the generator's output, the build's
// image file and the command-line tool.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "StandInImage.h"

namespace {

// Puts four bytes together lowest first, so 19 BD 00 00 gives 0x0000BD19. The top byte is cast
// before its shift because a promoted int could be shifted into its sign bit. The index is
// unchecked: the caller must make sure that offset + 3 lies inside the image.
std::uint32_t WordAt(const std::vector<std::uint8_t>& image, std::size_t offset) {
    return image[offset] | (image[offset + 1] << 8) | (image[offset + 2] << 16) |
           (static_cast<std::uint32_t>(image[offset + 3]) << 24);
}

// Checks everything a flashing tool and a simulated device rely on.
void ExpectDeviceLayout(const std::vector<std::uint8_t>& image, const std::string& version) {
    // Stops this function before the fixed offsets and the size - 80 below could run outside a
    // short image. A fatal assertion returns only from here, so the calling test carries on.
    ASSERT_GE(image.size(), 512u);
    EXPECT_EQ(image.size() % 128, 0u);
    // Address of the image's last byte when its first one sits at 0x2000: 72832 bytes is 0x11C80,
    // which ends at 0x13C7F.
    const std::uint32_t flashEnd = 0x2000 + static_cast<std::uint32_t>(image.size()) - 1;

    EXPECT_EQ(WordAt(image, 0), 0x20004000u);
    const std::uint32_t reset = WordAt(image, 4);
    EXPECT_EQ(reset & 1u, 1u) << "Thumb bit";
    // The exact entry address is pinned only for the 72832-byte image; other sizes need just an
    // odd address inside the image.
    if (image.size() == 72832) {
        EXPECT_EQ(reset, 0x0000BD19u);
    }
    // Starts at 1 because word 0 is the initial stack pointer, a RAM address that would fail the
    // flash range check.
    for (std::size_t v = 1; v < standin::VectorCount; ++v) {
        const std::uint32_t handler = WordAt(image, v * 4);
        if (standin::IsReservedVector(v)) {
            EXPECT_EQ(handler, 0u) << "vector " << v;
        } else {
            EXPECT_GE(handler, 0x2000u) << "vector " << v;
            EXPECT_LE(handler, flashEnd) << "vector " << v;
        }
    }

    // Exactly 80 bytes of 0xFF at the end.
    for (std::size_t i = image.size() - 80; i < image.size(); ++i) ASSERT_EQ(image[i], 0xFF) << i;
    // Without this, a padding longer than 80 bytes would pass the loop above.
    EXPECT_NE(image[image.size() - 81], 0xFF);

    const std::string marker = "MERVIX-FW " + version;
    // Built from iterators, the string keeps the image's zero bytes, so the search covers the
    // whole image instead of ending at the first zero.
    const std::string bytes(image.begin(), image.end());
    const auto at = bytes.find(marker);
    ASSERT_NE(at, std::string::npos) << marker;
    // Also tells versions apart that share a beginning: a marker for 3.330 contains the one for
    // 3.33 but has a digit here.
    EXPECT_EQ(bytes[at + marker.size()], '\0') << "marker ends with a zero";
    EXPECT_EQ(bytes.find("MERVIX-FW ", at + 1), std::string::npos) << "one marker only";
}

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path) {
    // A file that cannot be opened yields an empty vector, which the callers' size or content
    // comparison then reports.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int RunImageGen(const std::string& arguments) {
    const std::string command = std::string("\"") + MERVIX_TEST_IMAGEGEN + "\" " + arguments;
    return std::system(command.c_str());
}

TEST(StandInImageTest, LayoutHoldsForVersionsAndSizes) {
    struct Case {
        int major, minor;
        std::size_t size;
        const char* version;
    };
    // 512 is the smallest size the layout check accepts, and 12.0 covers a major version of two
    // digits.
    for (const Case& c : {Case{3, 33, 72832, "3.33"}, Case{3, 30, 4096, "3.30"},
                          Case{4, 5, 512, "4.5"}, Case{12, 0, 128 * 1000, "12.0"}}) {
        SCOPED_TRACE(c.version);
        ExpectDeviceLayout(standin::Generate(c.major, c.minor, c.size), c.version);
    }
}

TEST(StandInImageTest, SameArgumentsSameBytesOtherVersionOtherBody) {
    EXPECT_EQ(standin::Generate(3, 33, 72832), standin::Generate(3, 33, 72832));
    const auto a = standin::Generate(3, 33, 72832);
    const auto b = standin::Generate(3, 34, 72832);
    // Compares 512 bytes of the body from 0x200 on, so a difference elsewhere in the image is not
    // enough to pass.
    EXPECT_FALSE(std::equal(a.begin() + 0x200, a.begin() + 0x400, b.begin() + 0x200));
}

TEST(StandInImageTest, RejectsSizesTheDeviceCannotTake) {
    // 0 and 384 are multiples of 128 but below 512; 4000 and 72833 are large enough but not
    // multiples of 128.
    for (std::size_t size :
         {std::size_t{0}, std::size_t{384}, std::size_t{4000}, std::size_t{72833}})
        EXPECT_THROW(standin::Generate(3, 33, size), std::invalid_argument) << size;
}

TEST(StandInImageTest, BuildsImageFileIsTheGeneratedOne) {
    if (!MERVIX_TEST_IMAGE_GENERATED) GTEST_SKIP() << "this build carries a given image";
    const auto image = ReadFileBytes(MERVIX_TEST_IMAGE_FILE);
    ASSERT_EQ(image.size(), 72832u);
    ExpectDeviceLayout(image, MERVIX_TEST_VERSION_TEXT);
}

TEST(ImageGenCommandTest, WritesTheRequestedImage) {
    const auto dir = std::filesystem::path(testing::TempDir()) / "imagegen-test";
    std::filesystem::create_directories(dir);
    const auto out = dir / "fw-3.30.bin";
    // A file left by an earlier run must not pass for this run's output.
    std::filesystem::remove(out);
    ASSERT_EQ(RunImageGen("--version 3.30 --size 4096 \"" + out.string() + "\""), 0);
    EXPECT_EQ(ReadFileBytes(out), standin::Generate(3, 30, 4096));

    const auto defaults = dir / "fw-default.bin";
    ASSERT_EQ(RunImageGen("\"" + defaults.string() + "\""), 0);
    EXPECT_EQ(ReadFileBytes(defaults), standin::Generate(3, 33, 72832));
}

TEST(ImageGenCommandTest, BadArgumentsFailWithoutWriting) {
    const auto dir = std::filesystem::path(testing::TempDir()) / "imagegen-test";
    std::filesystem::create_directories(dir);
    const auto out = dir / "bad.bin";
    const std::string quoted = "\"" + out.string() + "\"";
    // In "--size " followed by the path, the path stands where the number belongs. The last case
    // passes no arguments at all.
    for (const std::string& arguments :
         {"--version 3 " + quoted, "--version x.1 " + quoted, "--version 3.1.1 " + quoted,
          "--size 1000 " + quoted, "--size -128 " + quoted, "--size " + quoted, "--bogus " + quoted,
          quoted + " " + quoted + "2", std::string()}) {
        std::filesystem::remove(out);
        EXPECT_NE(RunImageGen(arguments), 0) << arguments;
        EXPECT_FALSE(std::filesystem::exists(out)) << arguments;
    }
}

}  // namespace
