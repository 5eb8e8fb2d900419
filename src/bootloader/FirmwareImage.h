#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Read-only access to a firmware image: sequential reads of up to a count of
// bytes, its size, its bytes and their checksum.
class FirmwareImage {
  public:
    explicit FirmwareImage(std::vector<std::uint8_t> bytes);

    // The image carried inside this executable; nullopt when it is missing.
    static std::optional<FirmwareImage> LoadEmbedded();
    // An image from a file (tests and benches); nullopt when unreadable.
    static std::optional<FirmwareImage> LoadFile(const std::string& path);

    // Copies up to count bytes from the read position; 0 at the end.
    std::size_t Read(std::uint8_t* buffer, std::size_t count);
    std::size_t Size() const { return bytes_.size(); }
    const std::uint8_t* Memory() const { return bytes_.data(); }
    std::span<const std::uint8_t> Bytes() const { return bytes_; }
    // The CRC the bootloader reports for these bytes once written, reckoned
    // once here however many devices the image goes to.
    std::uint16_t Checksum() const { return checksum_; }

  private:
    std::vector<std::uint8_t> bytes_;
    std::uint16_t checksum_ = 0;
    std::size_t position_ = 0;
};

// The image bytes stored in this executable (resource on Windows, linked-in
// data elsewhere); empty when the executable carries none.
std::span<const std::uint8_t> EmbeddedFirmwareImageBytes();
