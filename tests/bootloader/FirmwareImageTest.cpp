#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bootloader/Crc16.h"
#include "bootloader/FirmwareImage.h"

namespace {

std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

// The image keeps its bytes as given and reckons their checksum once, as the
// bootloader reports it for the same bytes written.
TEST(FirmwareImage, HoldsItsBytesAndTheirChecksum) {
    for (const std::size_t size : {0u, 1u, 4095u, 4096u, 72832u}) {
        const std::vector<std::uint8_t> bytes = Pattern(size);
        const FirmwareImage image(bytes);
        EXPECT_EQ(image.Size(), size);
        EXPECT_EQ(std::vector<std::uint8_t>(image.Bytes().begin(), image.Bytes().end()), bytes);
        EXPECT_EQ(image.Checksum(), Crc16(bytes.data(), static_cast<std::int32_t>(size)))
            << "size " << size;
    }
    const std::string check = "123456789";
    EXPECT_EQ(FirmwareImage(std::vector<std::uint8_t>(check.begin(), check.end())).Checksum(),
              0x31C3);
}

}  // namespace
