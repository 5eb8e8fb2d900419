#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The memory a SAMD21-class part shows its bootloader: 256 KiB of flash (64-byte pages,
// 256-byte erase rows, the first 0x2000 bytes holding the bootloader and refusing erase and
// write), 32 KiB of RAM, and the few peripheral registers that SAM-BA clients read to identify
// the chip. Flash programming can only clear bits; only an erase sets them again.
class DeviceMemory {
  public:
    static constexpr std::uint32_t FlashSize = 256 * 1024;
    static constexpr std::uint32_t PageSize = 64;
    static constexpr std::uint32_t RowSize = 256;
    static constexpr std::uint32_t ProtectedSize = 0x2000;
    static constexpr std::uint32_t RamStart = 0x20000000;
    static constexpr std::uint32_t RamSize = 32 * 1024;
    static constexpr std::uint32_t ApplicationResetVector = 0x2004;

    DeviceMemory();

    // Erased application area plus a small application that carries "MERVIX-FW <version>".
    void InstallApplication(const std::string& version);

    // Erases whole rows from the row holding address to the end of flash, sparing the
    // protected area. Returns the number of rows erased.
    std::uint32_t EraseFrom(std::uint32_t address);

    // Programs count bytes at address (flash bits are ANDed). Bytes in the protected area or
    // past the end are left alone and counted in refused.
    struct ProgramResult {
        std::uint32_t written = 0;
        std::uint32_t refused = 0;
    };
    ProgramResult Program(std::uint32_t address, const std::uint8_t* data, std::uint32_t count);

    bool IsRam(std::uint32_t address) const;
    std::uint8_t ReadByte(std::uint32_t address) const;
    std::uint32_t Read(std::uint32_t address, unsigned width) const;  // little-endian
    // count bytes from address on (never more than the size of the flash), as ReadByte sees them.
    std::vector<std::uint8_t> ReadBytes(std::uint32_t address, std::uint32_t count) const;
    // Writes RAM or a register; flash is not writable this way. False when nothing was written.
    bool Write(std::uint32_t address, std::uint32_t value, unsigned width);

    // The application's reset vector is programmed.
    bool ApplicationPresent() const;
    // The "<major>.<minor>" after the first "MERVIX-FW " in the application area, or empty.
    std::string VersionMarker() const;

    const std::vector<std::uint8_t>& Flash() const { return flash_; }

  private:
    std::vector<std::uint8_t> flash_;
    std::vector<std::uint8_t> ram_;
    std::map<std::uint32_t, std::uint32_t> registers_;  // by word address
};
