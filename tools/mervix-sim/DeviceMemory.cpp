/*
 * Models the chip's address space with three stores: a flash array, a RAM array and a sparse map
 * of 32-bit register words. Reads of any width go through ReadByte, which picks the store by
 * address. Once constructed, flash changes only by installing, erasing or programming, because
 * Write turns flash addresses away. Whether an application is present and which version it carries
 * is not stored separately but read back from the flash, so an erase or a new image changes both
 * answers by itself.
 */
#include "DeviceMemory.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char Marker[] = "MERVIX-FW ";

// Chip identification and flash parameters as a SAMD21G18A reports them.
constexpr std::uint32_t CpuIdAddress = 0xE000ED00;
constexpr std::uint32_t CpuIdValue = 0x410CC601;
constexpr std::uint32_t DsuDidAddress = 0x41002018;
constexpr std::uint32_t DsuDidValue = 0x10010305;
constexpr std::uint32_t NvmParamAddress = 0x41004008;
constexpr std::uint32_t NvmParamValue = 0x00031000;  // 64-byte pages, 4096 of them
constexpr std::uint32_t NvmIntFlagAddress = 0x41004014;
constexpr std::uint32_t NvmLockAddress = 0x41004020;
constexpr std::uint32_t UserRowAddress = 0x00804000;

// Stores the low byte first, so 0x20004000 becomes 00 40 00 20. The caller must leave room for
// four bytes at offset.
void PutWord(std::vector<std::uint8_t>& bytes, std::uint32_t offset, std::uint32_t value) {
    for (unsigned i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

DeviceMemory::DeviceMemory() : flash_(FlashSize, 0xFF), ram_(RamSize, 0) {
    // Something that is visibly not erased flash stands for the bootloader's own code.
    for (std::uint32_t i = 0; i < ProtectedSize; ++i)
        flash_[i] = static_cast<std::uint8_t>((i * 37u + 11u) & 0xFFu);
    registers_[CpuIdAddress] = CpuIdValue;
    registers_[DsuDidAddress] = DsuDidValue;
    registers_[NvmParamAddress] = NvmParamValue;
    registers_[NvmIntFlagAddress] = 0x1;  // ready
    registers_[NvmLockAddress] = 0xFFFF;  // no region locked
    registers_[UserRowAddress] = 0xD8E0C7FF;
    registers_[UserRowAddress + 4] = 0xFFFFFC5D;
}

void DeviceMemory::InstallApplication(const std::string& version) {
    // Erasing first means that no marker of an earlier application survives behind the new one.
    std::fill(flash_.begin() + ProtectedSize, flash_.end(), 0xFF);
    PutWord(flash_, ProtectedSize, 0x20004000);  // initial stack pointer
    // The word stored is 0x2101; on a Cortex-M the low bit of a vector marks Thumb code.
    // ApplicationPresent only needs it to differ from erased flash.
    PutWord(flash_, ApplicationResetVector, ProtectedSize + 0x101);
    const std::string marker = Marker + version;
    // Copied without a terminating zero; the erased 0xFF after the text is what ends the version's
    // digits in VersionMarker.
    std::memcpy(flash_.data() + ProtectedSize + 0x100, marker.data(), marker.size());
}

std::uint32_t DeviceMemory::EraseFrom(std::uint32_t address) {
    if (address >= FlashSize) return 0;
    // Rounds down to the start of the row and then clamps: 0x2345 gives 0x2300, while 0x1000 gives
    // 0x2000. A full erase from 0x2000 therefore reports 0x3E000 / 256 = 992 rows.
    const std::uint32_t start = std::max(address / RowSize * RowSize, ProtectedSize);
    std::fill(flash_.begin() + start, flash_.end(), 0xFF);
    return (FlashSize - start) / RowSize;
}

DeviceMemory::ProgramResult DeviceMemory::Program(std::uint32_t address, const std::uint8_t* data,
                                                  std::uint32_t count) {
    ProgramResult result;
    for (std::uint32_t i = 0; i < count; ++i) {
        // The sum is formed in 64 bits so that an address near the top of the 32-bit range is
        // refused instead of wrapping round into flash.
        const std::uint64_t target = std::uint64_t{address} + i;
        if (target < ProtectedSize || target >= FlashSize) {
            ++result.refused;
            continue;
        }
        // Programming 0x3C over 0xF0 leaves 0x30, and the byte still counts as written.
        flash_[target] &= data[i];
        ++result.written;
    }
    return result;
}

bool DeviceMemory::IsRam(std::uint32_t address) const {
    // The first test keeps the unsigned subtraction from wrapping for addresses below RAM.
    return address >= RamStart && address - RamStart < RamSize;
}

std::uint8_t DeviceMemory::ReadByte(std::uint32_t address) const {
    if (address < FlashSize) return flash_[address];
    if (IsRam(address)) return ram_[address - RamStart];
    // Registers are keyed by word address, so the low two bits select the byte: 0x41002019 finds
    // the word 0x10010305 and yields 0x03. An address without an entry reads as 0.
    const auto reg = registers_.find(address & ~3u);
    if (reg == registers_.end()) return 0;
    return static_cast<std::uint8_t>(reg->second >> (8 * (address & 3u)));
}

std::vector<std::uint8_t> DeviceMemory::ReadBytes(std::uint32_t address,
                                                  std::uint32_t count) const {
    // The cap keeps a huge count from allocating that much memory, so the result may be shorter
    // than asked for.
    std::vector<std::uint8_t> bytes(std::min(count, FlashSize));
    for (std::uint32_t i = 0; i < bytes.size(); ++i) bytes[i] = ReadByte(address + i);
    return bytes;
}

std::uint32_t DeviceMemory::Read(std::uint32_t address, unsigned width) const {
    std::uint32_t value = 0;
    // Width may be at most 4, since a shift by 32 bits or more is undefined.
    for (unsigned i = 0; i < width; ++i) value |= std::uint32_t{ReadByte(address + i)} << (8 * i);
    return value;
}

bool DeviceMemory::Write(std::uint32_t address, std::uint32_t value, unsigned width) {
    if (address < FlashSize) return false;
    for (unsigned i = 0; i < width; ++i) {
        const std::uint32_t at = address + i;
        const auto byte = static_cast<std::uint8_t>(value >> (8 * i));
        if (IsRam(at)) {
            ram_[at - RamStart] = byte;
        } else {
            // The lookup creates a zero word for a new address, so a value written outside flash
            // and RAM is remembered. Only the addressed byte of the word changes.
            std::uint32_t& word = registers_[at & ~3u];
            const unsigned shift = 8 * (at & 3u);
            word = (word & ~(0xFFu << shift)) | (std::uint32_t{byte} << shift);
        }
    }
    return true;
}

bool DeviceMemory::ApplicationPresent() const {
    return Read(ApplicationResetVector, 4) != 0xFFFFFFFFu;
}

std::string DeviceMemory::VersionMarker() const {
    const auto begin = flash_.begin() + ProtectedSize;
    // The terminating zero of Marker is left out of the search, because the version follows the
    // blank directly.
    const auto found = std::search(begin, flash_.end(), Marker, Marker + sizeof Marker - 1);
    if (found == flash_.end()) return {};
    auto at = found + (sizeof Marker - 1);
    std::string version;
    // Appends a run of digits and tells whether there was one. The limit of 16 applies to the
    // whole text collected so far, not to each run.
    auto digits = [&] {
        const std::size_t before = version.size();
        while (at != flash_.end() && *at >= '0' && *at <= '9' && version.size() < 16)
            version += static_cast<char>(*at++);
        return version.size() > before;
    };
    // Both numbers and the dot are required: "1.23.4" yields "1.23", while "7" yields an empty
    // string.
    if (!digits() || at == flash_.end() || *at != '.') return {};
    version += static_cast<char>(*at++);
    if (!digits()) return {};
    return version;
}
