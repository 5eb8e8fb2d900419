/*
 * Computes the checksum from bytes_, which is declared, and so initialised, first.
 */
#include "bootloader/FirmwareImage.h"

#include "bootloader/Crc16.h"

FirmwareImage::FirmwareImage(std::vector<std::uint8_t> bytes)
    : bytes_(std::move(bytes)),
      checksum_(Crc16(bytes_.data(), static_cast<std::int32_t>(bytes_.size()))) {}
