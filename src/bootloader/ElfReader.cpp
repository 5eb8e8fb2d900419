/*
 * Checks an ELF file from the outside in: signature, header fields, program header table, then the
 * place of each loadable segment in the file. Half and Word do not check bounds, so their reads
 * rely on size checks made earlier, and the order of the tests matters. Segments that pass are
 * collected in table order, then sorted by address to find overlaps. A failure at any step returns
 * a fresh result without segments.
 */
#include "bootloader/ElfReader.h"

#include <algorithm>
#include <string>

namespace {

// The fields of the 32-bit ELF file and program headers that matter here.
constexpr std::size_t FileHeaderSize = 52;
constexpr std::size_t ProgramHeaderSize = 32;
constexpr std::uint8_t Class32 = 1;
constexpr std::uint8_t LittleEndian = 1;
constexpr std::uint16_t Executable = 2;
constexpr std::uint16_t MachineArm = 40;
constexpr std::uint32_t Loadable = 1;

// Low byte first: the bytes 28 00 give 0x0028, which is 40. The caller must have made sure that
// offset + 1 lies inside bytes.
std::uint16_t Half(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// Two halves, the lower one first: 00 20 00 00 gives 0x2000.
std::uint32_t Word(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(Half(bytes, offset)) |
           static_cast<std::uint32_t>(Half(bytes, offset + 2)) << 16;
}

ElfReadResult Fail(ImageFault fault, std::string message) {
    ElfReadResult result;
    result.problem = ImageProblem{fault, std::move(message)};
    return result;
}

// The index counts every program header, skipped ones included, so it matches the entry's position
// in the table.
std::string SegmentName(std::size_t index) {
    return "segment " + std::to_string(index);
}

}  // namespace

ElfReadResult ReadElf(std::span<const std::uint8_t> file) {
    static constexpr std::uint8_t Magic[] = {0x7F, 'E', 'L', 'F'};
    // The size test comes first because std::equal reads four bytes from file.begin().
    if (file.size() < sizeof Magic || !std::equal(std::begin(Magic), std::end(Magic), file.begin()))
        return Fail(ImageFault::ElfNotArm, "The file is not an ELF file (no ELF signature).");
    if (file.size() < FileHeaderSize)
        return Fail(ImageFault::ElfMalformed, "The ELF file is cut short inside its header.");
    if (file[4] != Class32)
        return Fail(ImageFault::ElfNotArm,
                    "The ELF file is not a 32-bit program; the device runs 32-bit ARM code.");
    if (file[5] != LittleEndian)
        return Fail(ImageFault::ElfNotArm,
                    "The ELF file is not little-endian; the device runs little-endian ARM code.");
    // Byte order is settled by now, so the fields of two and four bytes can be read as
    // little-endian.
    const std::uint16_t machine = Half(file, 18);
    if (machine != MachineArm)
        return Fail(ImageFault::ElfNotArm, "The ELF file is built for machine type " +
                                               std::to_string(machine) + ", not for ARM (40).");
    if (Half(file, 16) != Executable)
        return Fail(ImageFault::ElfNotArm,
                    "The ELF file is not a linked executable (it is an object file or a shared "
                    "library).");

    // Held in 64 bits so that the sum below cannot wrap: 0xFFFFFFF0 plus one 32-byte entry would
    // come out as 0x10 in 32 bits and pass the range test.
    const std::uint64_t tableOffset = Word(file, 28);
    const std::uint16_t entrySize = Half(file, 42);
    const std::uint16_t count = Half(file, 44);
    // Entries may be larger than 32 bytes but not smaller, since the loop reads up to byte 19 of
    // each. Without entries their size does not matter.
    if (count > 0 && entrySize < ProgramHeaderSize)
        return Fail(ImageFault::ElfMalformed, "The ELF file's program headers are too small (" +
                                                  std::to_string(entrySize) + " bytes).");
    if (tableOffset + std::uint64_t{count} * entrySize > file.size())
        return Fail(ImageFault::ElfMalformed,
                    "The ELF file's program header table lies outside the file.");

    ElfReadResult result;
    std::uint64_t loaded = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t header = static_cast<std::size_t>(tableOffset) + i * entrySize;
        if (Word(file, header) != Loadable) continue;
        const std::uint64_t offset = Word(file, header + 4);
        // The physical address, not the virtual one at offset 8: initialised data is used in RAM
        // but stored at its load address in flash.
        const std::uint64_t physical = Word(file, header + 12);
        const std::uint64_t size = Word(file, header + 16);
        if (size == 0) continue;  // memory the program clears itself (.bss, stack)
        if (offset + size > file.size())
            return Fail(ImageFault::ElfMalformed,
                        "The ELF file's " + SegmentName(i) + " lies outside the file.");
        // Bounded before copying: a forged header could repeat one large
        // segment thousands of times.
        loaded += size;
        if (loaded > ApplicationAreaSize)
            return Fail(ImageFault::TooLarge,
                        "The ELF file's loadable segments hold more than the " +
                            std::to_string(ApplicationAreaSize) +
                            " bytes of the device's application area.");
        const auto begin = file.begin() + static_cast<std::ptrdiff_t>(offset);
        result.segments.push_back(LoadSegment{
            physical, {begin, begin + static_cast<std::ptrdiff_t>(size)}, SegmentName(i)});
    }

    auto& segments = result.segments;
    // Stable, so segments with the same address keep their table order, which also settles the
    // order of the names in the overlap message.
    std::stable_sort(
        segments.begin(), segments.end(),
        [](const LoadSegment& a, const LoadSegment& b) { return a.address < b.address; });
    // Once sorted, comparing neighbours is enough, because the loop stops at the first overlap. A
    // segment of 0x100 bytes at 0x2000 ends at 0x2100: a next one at 0x2100 fits, one at 0x20FF
    // overlaps.
    for (std::size_t i = 1; i < segments.size(); ++i) {
        const LoadSegment& before = segments[i - 1];
        if (segments[i].address < before.address + before.bytes.size())
            return Fail(ImageFault::ElfOverlap, "The ELF file's " + before.origin + " and " +
                                                    segments[i].origin + " both load bytes at " +
                                                    HexAddress(segments[i].address) + ".");
    }
    // A file with no loadable bytes also gets here, with no segments and no problem set.
    return result;
}
