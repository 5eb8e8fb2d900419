#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A stand-in firmware image laid out like the device's application images:
// a Cortex-M vector table for flash address 0x2000, a deterministic body that
// carries the marker "MERVIX-FW <major>.<minor>", and a tail of 0xFF bytes.
namespace standin {

constexpr std::uint32_t FlashStart = 0x2000;
constexpr std::uint32_t InitialStackPointer = 0x20004000;
constexpr std::uint32_t ResetHandler = 0x0000BD19;  // Thumb bit set
constexpr std::size_t VectorCount = 48;             // 16 system + 32 interrupt
constexpr std::size_t MarkerOffset = 0x100;
constexpr std::size_t TailLength = 80;  // bytes of 0xFF at the end
constexpr std::size_t SizeGranule = 128;
constexpr std::size_t MinimumSize = 512;
constexpr std::size_t DefaultSize = 72832;
inline const std::string MarkerPrefix = "MERVIX-FW ";

// Vector slots the processor leaves reserved (they hold 0).
bool IsReservedVector(std::size_t index);

// Builds the image. size must be a multiple of SizeGranule and at least
// MinimumSize; the same arguments always give the same bytes.
std::vector<std::uint8_t> Generate(int major, int minor, std::size_t size);

}  // namespace standin
