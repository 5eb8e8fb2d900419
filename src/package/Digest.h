#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

// Digests from the platform's maintained implementation (GnuTLS on Linux,
// CNG on Windows), one file per platform.
using Sha256Digest = std::array<std::uint8_t, 32>;
using Sha1Digest = std::array<std::uint8_t, 20>;

Sha256Digest Sha256(std::span<const std::uint8_t> bytes);
Sha1Digest Sha1(std::span<const std::uint8_t> bytes);

// Lowercase hexadecimal, as checksums are written.
std::string HexText(std::span<const std::uint8_t> bytes);
