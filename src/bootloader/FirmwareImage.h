#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// A firmware image, read-only: its bytes, their count and their checksum.
class FirmwareImage {
  public:
    explicit FirmwareImage(std::vector<std::uint8_t> bytes);

    // The image carried inside this executable; nullopt when it is missing.
    static std::optional<FirmwareImage> LoadEmbedded();

    std::size_t Size() const { return bytes_.size(); }
    std::span<const std::uint8_t> Bytes() const { return bytes_; }
    // The CRC the bootloader reports for these bytes once written, reckoned
    // once here however many devices the image goes to.
    std::uint16_t Checksum() const { return checksum_; }

  private:
    std::vector<std::uint8_t> bytes_;
    std::uint16_t checksum_ = 0;
};

// The image bytes stored in this executable (resource on Windows, linked-in
// data elsewhere); empty when the executable carries none.
std::span<const std::uint8_t> EmbeddedFirmwareImageBytes();
