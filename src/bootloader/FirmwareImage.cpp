#include "bootloader/FirmwareImage.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "bootloader/Crc16.h"

FirmwareImage::FirmwareImage(std::vector<std::uint8_t> bytes)
    : bytes_(std::move(bytes)),
      checksum_(Crc16(bytes_.data(), static_cast<std::int32_t>(bytes_.size()))) {}

std::optional<FirmwareImage> FirmwareImage::LoadFile(const std::string& path) {
    std::error_code error;
    // A directory opens as a stream but reads as empty; refuse it plainly.
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                    std::istreambuf_iterator<char>()};
    if (file.bad()) return std::nullopt;
    return FirmwareImage(std::move(bytes));
}

std::size_t FirmwareImage::Read(std::uint8_t* buffer, std::size_t count) {
    const std::size_t taken = std::min(count, bytes_.size() - position_);
    if (taken > 0) std::memcpy(buffer, bytes_.data() + position_, taken);
    position_ += taken;
    return taken;
}
