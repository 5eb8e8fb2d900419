// Image files a developer brings: raw binary, Intel HEX and ELF read into the
// same flash bytes, and every kind of bad file refused with its own reason.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ImageFileDirectory.h"
#include "ImageWriters.h"
#include "bootloader/FirmwareImage.h"
#include "bootloader/ImageFile.h"
#include "bootloader/ImageLayout.h"

namespace {

using imagefiles::Block;
using imagefiles::ElfSegment;
using imagefiles::HexRecord;
using imagefiles::PutWord;

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// A program for address 0x2000: a vector table that points into it, a
// version marker and a body that differs from byte to byte.
std::vector<std::uint8_t> Program(std::size_t size, std::uint32_t stack = 0x20004000,
                                  std::uint32_t reset = 0x00002101) {
    std::vector<std::uint8_t> bytes(size);
    // i * 13 alone repeats every 256 bytes; i / 256 adds one per block, so data placed a whole
    // block off is noticed. Byte 0x210 is 0xD0 + 2 = 0xD2, while byte 0x310 is 0xD3.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + i / 256);
    // Below 8 bytes there is no room for the two vector words and only the pattern remains; the
    // "too short" case relies on this with 6 bytes.
    if (size >= 8) {
        PutWord(bytes, 0, stack);
        // Bit 0 of the reset word is the Thumb bit, so the default 0x2101 means code at 0x2100.
        // That lies inside the image only from a size of 0x101 bytes; the 8-byte case therefore
        // passes 0x2001 itself.
        PutWord(bytes, 4, reset);
    }
    const std::string marker = "MERVIX-FW 3.41";
    // The marker is 14 characters plus a zero byte, so it appears only from 0x100 + 15 = 271 bytes
    // upwards. The 512-byte programs carry it, the 8-byte one does not.
    if (size >= 0x100 + marker.size() + 1) {
        std::copy(marker.begin(), marker.end(), bytes.begin() + 0x100);
        // The zero ends the minor number, so no byte of the pattern can be taken as a further
        // digit.
        bytes[0x100 + marker.size()] = 0;
    }
    return bytes;
}

// Copies the half-open range from..to. Nothing is clamped: both offsets must lie within the
// vector, with from not above to.
std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& bytes, std::size_t from,
                                std::size_t to) {
    return {bytes.begin() + static_cast<std::ptrdiff_t>(from),
            bytes.begin() + static_cast<std::ptrdiff_t>(to)};
}

// An image with a hole of erased flash between its code and its data, as a
// linker leaves one between sections.
struct SplitProgram {
    // Offsets here are flash addresses minus 0x2000, so data begins at offset 0x800. The 0x400
    // bytes between code and data are 0xFF and appear in flat alone.
    std::vector<std::uint8_t> flat;  // what the device must receive
    std::vector<std::uint8_t> code;  // 0x2000 to 0x23FF
    std::vector<std::uint8_t> data;  // 0x2800 to 0x2FFF
};

SplitProgram MakeSplitProgram() {
    SplitProgram p;
    p.flat = Program(0x1000);
    // HEX and ELF forms never mention this range, so they match flat only if the reader fills the
    // gap with the erased value 0xFF. The vector words and the marker at offset 0x100 lie before
    // the hole and stay intact.
    std::fill(p.flat.begin() + 0x400, p.flat.begin() + 0x800, 0xFF);
    p.code = Slice(p.flat, 0, 0x400);
    p.data = Slice(p.flat, 0x800, 0x1000);
    return p;
}

// Writes the same program with a type 2 address record, whose value counts in units of 16 bytes:
// 0x0200 * 16 = 0x2000. The data records then hold offsets from that base, so the data part starts
// at 0x800 and lands at 0x2800.
std::string HexWithSegmentAddresses(const SplitProgram& p) {
    // Extended segment address 0x0200 puts offset 0 at 0x2000.
    std::string text = HexRecord(2, 0, {0x02, 0x00});
    // Slice does not clamp, so both parts must be multiples of 32 bytes long: 0x400 gives 32
    // records and 0x800 gives 64.
    for (std::size_t at = 0; at < p.code.size(); at += 32)
        text += HexRecord(0, static_cast<std::uint16_t>(at), Slice(p.code, at, at + 32));
    for (std::size_t at = 0; at < p.data.size(); at += 32)
        text += HexRecord(0, static_cast<std::uint16_t>(0x800 + at), Slice(p.data, at, at + 32));
    // A start address record, here 0x00002101 like the reset word. It carries no flash bytes, so
    // the reader has to accept it without changing the image.
    text += HexRecord(5, 0, {0x00, 0x00, 0x21, 0x01});
    return text + HexRecord(1, 0, {});
}

// Expects bare line feeds in the input; text that already has CR LF would get a second carriage
// return.
std::string WithCrLf(std::string text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

std::string LowerCase(std::string text) {
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF. Only the digits A to F change here; colons and line endings stay.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Each entry lists the segment type (1 loadable, 4 note), the address it runs at, the address it
// is loaded from, its bytes in the file and the size of its zeroed memory. Placing data by the run
// address 0x20000000 instead of the load address 0x2800 would break the comparison with flat.
std::vector<std::uint8_t> ElfOf(const SplitProgram& p) {
    // The data segment runs from RAM but is loaded from flash after the code;
    // the zeroed segment and the note carry nothing to write. The header table
    // lists them out of address order on purpose.
    return imagefiles::WriteElf({
        {1, 0x20000000, 0x2800, p.data, 0},
        {4, 0, 0, Bytes("note"), 0},
        {1, 0x2000, 0x2000, p.code, 0},
        {1, 0x20000800, 0x20000800, {}, 0x400},
    });
}

// Every form is read through ReadImageContent and compared with flat, so any difference in address
// handling, gap filling or line parsing shows as a byte mismatch. Finding version 3.41 afterwards
// confirms that the marker can be read from the result whatever the source format.
TEST(ImageFileTest, BinaryHexAndElfOfOneProgramGiveTheSameFlashBytes) {
    const SplitProgram p = MakeSplitProgram();
    const std::string hex = imagefiles::WriteHex({{0x2000, p.code}, {0x2800, p.data}});
    const struct {
        const char* name;
        ImageFormat format;
        std::vector<std::uint8_t> content;
    } forms[] = {
        {"binary", ImageFormat::Binary, p.flat},
        {"hex", ImageFormat::IntelHex, Bytes(hex)},
        {"hex, CR LF and lower case", ImageFormat::IntelHex, Bytes(WithCrLf(LowerCase(hex)))},
        {"hex, one record per line of 255 bytes", ImageFormat::IntelHex,
         Bytes(imagefiles::WriteHex({{0x2000, p.code}, {0x2800, p.data}}, 255))},
        {"hex, segment addresses and a start address", ImageFormat::IntelHex,
         Bytes(HexWithSegmentAddresses(p))},
        {"elf", ImageFormat::Elf, ElfOf(p)},
    };
    for (const auto& form : forms) {
        const ImageFileContent read = ReadImageContent(form.format, form.content);
        // A refused file has no bytes worth comparing, so the test stops here and prints the
        // reader's reason.
        ASSERT_TRUE(read.problem.Ok()) << form.name << ": " << read.problem.message;
        EXPECT_EQ(read.bytes, p.flat) << form.name;
        const auto marker = FindVersionMarker(read.bytes);
        ASSERT_TRUE(marker.has_value()) << form.name;
        EXPECT_EQ(marker->major, 3);
        EXPECT_EQ(marker->minor, 41);
    }
}

// Values that sit exactly on a bound and must pass; BadFiles holds the neighbours just beyond. A
// stack pointer of 0x20008000 is one past the last RAM byte, which is valid because the stack
// grows down before it stores, while 0x20008004 is refused. For 512 bytes the last halfword is at
// 0x2000 + 510 = 0x21FE, giving the reset word 0x21FF with the Thumb bit.
TEST(ImageFileTest, LimitsOfThePlausibleAreAccepted) {
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"the whole application area", Program(ApplicationAreaSize)},
        {"stack at the top of RAM", Program(512, 0x20008000)},
        {"stack at the bottom of RAM", Program(512, 0x20000000)},
        {"reset handler in the last halfword", Program(512, 0x20004000, 0x2000 + 510 + 1)},
        {"reset handler at the start", Program(512, 0x20004000, 0x2001)},
        {"nothing but the vector words", Program(8, 0x20004000, 0x2001)},
    };
    for (const auto& c : cases) {
        const ImageProblem problem = CheckFlashImage(c.bytes);
        EXPECT_TRUE(problem.Ok()) << c.name << ": " << problem.message;
    }
}

// One refused input: the bytes, the format they are read as, and the fault and message expected.
// The message is matched as a substring, so wording around it may change, but the addresses, line
// numbers and sizes quoted in it may not.
struct BadFile {
    const char* name;
    ImageFormat format;
    std::vector<std::uint8_t> content;
    ImageFault fault;
    const char* message;  // a part of the message that names what is wrong
};

// Builds a good ELF file with one 512-byte segment at 0x2000 and overwrites a single little-endian
// field, so one thing differs per case. Offsets below 52 fall in the file header; 52 onwards is
// the first program header, so 52 + 12 is its load address and 52 + 16 its size in the file.
std::vector<std::uint8_t> ElfWith(std::size_t offset, std::uint32_t word, bool half = false) {
    std::vector<std::uint8_t> elf = imagefiles::WriteElf({{1, 0x2000, 0x2000, Program(512), 0}});
    // Two-byte fields need the half form, since a whole word would also overwrite the field after
    // it. Writing the file type at 16 as a word would change the machine type at 18 too, and the
    // refusal could then have another cause.
    if (half)
        imagefiles::PutHalf(elf, offset, static_cast<std::uint16_t>(word));
    else
        PutWord(elf, offset, word);
    return elf;
}

// Collects the refused inputs, grouped by format. Most start from a good program and change one
// property, so that the expected fault is the one that property causes.
std::vector<BadFile> BadFiles() {
    const auto program = Program(512);
    const auto hexOf = [](const std::vector<Block>& blocks) {
        return Bytes(imagefiles::WriteHex(blocks));
    };
    const std::string goodHex = imagefiles::WriteHex({{0x2000, program}});
    std::string badChecksum = goodHex;
    char& lastDigit = badChecksum[badChecksum.find('\n', badChecksum.find('\n') + 1) - 1];
    // Swapping between 0 and 1 keeps the character a hexadecimal digit, so the line still parses
    // and only its checksum is wrong.
    lastDigit = lastDigit == '0' ? '1' : '0';  // the checksum of line 2
    // The last colon starts the end-of-file record; cutting there leaves every data record whole.
    std::string noEnd = goodHex.substr(0, goodHex.rfind(':'));

    // Sizes in the messages follow from the area of 253952 bytes (0x3E000) starting at 0x2000.
    // Three bytes at 0x40000 end at 0x40003, and 0x40003 - 0x2000 = 253955. The two 130000-byte
    // ELF segments overlap as well, because the first ends at 0x21BD0 and the second begins at
    // 0x21000; expecting TooLarge therefore also fixes that size is judged before overlap.
    // ElfWith(0, 0x464C457F) writes the ELF magic over itself, leaving a good file whose first
    // word, read as raw binary, becomes the stack pointer.
    return {
        // Raw binary: the flash bytes as they are.
        {"empty binary", ImageFormat::Binary, {}, ImageFault::Empty, "no bytes"},
        {"binary one byte over the area", ImageFormat::Binary, Program(ApplicationAreaSize + 1),
         ImageFault::TooLarge, "253953 bytes"},
        {"too short for a vector table", ImageFormat::Binary, Program(6), ImageFault::VectorTable,
         "too short"},
        {"stack pointer in flash", ImageFormat::Binary, Program(512, 0x00012000),
         ImageFault::VectorTable, "initial stack pointer 0x00012000"},
        {"stack pointer above RAM", ImageFormat::Binary, Program(512, 0x20008004),
         ImageFault::VectorTable, "initial stack pointer 0x20008004"},
        {"stack pointer not word-aligned", ImageFormat::Binary, Program(512, 0x20004002),
         ImageFault::VectorTable, "initial stack pointer 0x20004002"},
        {"reset handler even", ImageFormat::Binary, Program(512, 0x20004000, 0x2100),
         ImageFault::VectorTable, "0x00002100 (second word of the vector table) is even"},
        {"reset handler below the image", ImageFormat::Binary, Program(512, 0x20004000, 0x1F01),
         ImageFault::VectorTable, "0x00001F01 (second word of the vector table) lies outside"},
        {"reset handler past the image", ImageFormat::Binary, Program(512, 0x20004000, 0x2201),
         ImageFault::VectorTable, "lies outside the image (0x00002000 to 0x000021FF)"},
        {"an ELF file named .bin", ImageFormat::Binary, ElfWith(0, 0x464C457F),
         ImageFault::VectorTable, "initial stack pointer 0x464C457F"},

        // Intel HEX.
        {"hex data at address 0", ImageFormat::IntelHex, hexOf({{0x0000, Program(0x2400)}}),
         ImageFault::WrongBaseAddress, "data at 0x00000000 (line 2), below the application area"},
        {"hex for a program at 0x4000", ImageFormat::IntelHex, hexOf({{0x4000, program}}),
         ImageFault::WrongBaseAddress, "begins at 0x00004000 (line 2), not at"},
        {"hex spanning past the flash", ImageFormat::IntelHex,
         hexOf({{0x2000, program}, {0x40000, {1, 2, 3}}}), ImageFault::TooLarge,
         "needs 253955 bytes"},
        {"hex checksum wrong", ImageFormat::IntelHex, Bytes(badChecksum), ImageFault::HexChecksum,
         "line 2: checksum 0x"},
        {"hex records out of order", ImageFormat::IntelHex,
         Bytes(HexRecord(0, 0x2010, Slice(program, 16, 32)) +
               HexRecord(0, 0x2000, Slice(program, 0, 16)) + HexRecord(1, 0, {})),
         ImageFault::HexOrder,
         "line 2: data at 0x00002000 comes after data at 0x00002010 (line 1)"},
        {"hex records overlapping", ImageFormat::IntelHex,
         Bytes(HexRecord(0, 0x2000, Slice(program, 0, 16)) +
               HexRecord(0, 0x2008, Slice(program, 8, 24)) + HexRecord(1, 0, {})),
         ImageFault::HexOverlap, "line 2: data at 0x00002008 overlaps the record at 0x00002000"},
        {"hex without end record", ImageFormat::IntelHex, Bytes(noEnd), ImageFault::HexEnd,
         "without an end-of-file record"},
        {"hex record after the end", ImageFormat::IntelHex,
         Bytes(goodHex + HexRecord(0, 0x2200, {1})), ImageFault::HexEnd,
         "follows the end-of-file record"},
        {"hex line without colon", ImageFormat::IntelHex, Bytes("00000001FF\n"),
         ImageFault::HexSyntax, "line 1 does not start with ':'"},
        {"hex odd digit count", ImageFormat::IntelHex, Bytes(":00000001F\n"), ImageFault::HexSyntax,
         "line 1 is not a sequence of hexadecimal digit pairs"},
        {"hex non-digit", ImageFormat::IntelHex, Bytes(":0000000G01\n"), ImageFault::HexSyntax,
         "hexadecimal digit pairs"},
        {"hex length field larger than the record", ImageFormat::IntelHex, Bytes(":10200000FF31\n"),
         ImageFault::HexSyntax, "length does not match"},
        {"hex unknown record type", ImageFormat::IntelHex, Bytes(HexRecord(6, 0, {})),
         ImageFault::HexSyntax, "unknown record type 0x06"},
        {"hex address record of 3 bytes", ImageFormat::IntelHex, Bytes(HexRecord(4, 0, {0, 0, 0})),
         ImageFault::HexSyntax, "must carry 2 bytes"},
        {"hex without data", ImageFormat::IntelHex, Bytes(HexRecord(1, 0, {})), ImageFault::Empty,
         "no data"},
        {"hex of a binary file", ImageFormat::IntelHex, program, ImageFault::HexSyntax,
         "line 1 does not start with ':'"},

        // ELF.
        {"not ELF at all", ImageFormat::Elf, Bytes(goodHex), ImageFault::ElfNotArm,
         "not an ELF file"},
        {"ELF header cut short", ImageFormat::Elf, Slice(ElfWith(0, 0x464C457F), 0, 40),
         ImageFault::ElfMalformed, "cut short"},
        {"64-bit ELF", ImageFormat::Elf, ElfWith(4, 0x00010102), ImageFault::ElfNotArm,
         "not a 32-bit program"},
        {"big-endian ELF", ImageFormat::Elf, ElfWith(4, 0x00010201), ImageFault::ElfNotArm,
         "not little-endian"},
        {"x86 ELF", ImageFormat::Elf, ElfWith(18, 3, true), ImageFault::ElfNotArm,
         "machine type 3, not for ARM (40)"},
        {"ELF object file", ImageFormat::Elf, ElfWith(16, 1, true), ImageFault::ElfNotArm,
         "not a linked executable"},
        {"ELF header table outside the file", ImageFormat::Elf, ElfWith(28, 0x00100000),
         ImageFault::ElfMalformed, "program header table lies outside the file"},
        {"ELF header entries too small", ImageFormat::Elf, ElfWith(42, 16, true),
         ImageFault::ElfMalformed, "program headers are too small"},
        {"ELF segment larger than the file", ImageFormat::Elf, ElfWith(52 + 16, 0xFFFFFFF0),
         ImageFault::ElfMalformed, "segment 0 lies outside the file"},
        {"ELF segments larger than the area", ImageFormat::Elf,
         imagefiles::WriteElf(
             {{1, 0x2000, 0x2000, Program(130000), 0}, {1, 0x21000, 0x21000, Program(130000), 0}}),
         ImageFault::TooLarge, "more than the 253952 bytes"},
        {"ELF segment past the end of the file", ImageFormat::Elf, ElfWith(52 + 4, 0x1000),
         ImageFault::ElfMalformed, "segment 0 lies outside the file"},
        {"ELF without loadable segments", ImageFormat::Elf, ElfWith(52, 4), ImageFault::Empty,
         "no data"},
        {"ELF loaded at address 0", ImageFormat::Elf, ElfWith(52 + 12, 0),
         ImageFault::WrongBaseAddress, "data at 0x00000000 (segment 0)"},
        {"ELF loaded by virtual address only", ImageFormat::Elf, ElfWith(52 + 12, 0x00008000),
         ImageFault::WrongBaseAddress, "begins at 0x00008000 (segment 0)"},
        {"ELF segments overlapping", ImageFormat::Elf,
         imagefiles::WriteElf(
             {{1, 0x2000, 0x2000, program, 0}, {1, 0x20000000, 0x2100, Slice(program, 0, 64), 0}}),
         ImageFault::ElfOverlap, "segment 0 and segment 1 both load bytes at 0x00002100"},
        {"ELF with an implausible program", ImageFormat::Elf,
         imagefiles::WriteElf({{1, 0x2000, 0x2000, Program(512, 0x00001000), 0}}),
         ImageFault::VectorTable, "initial stack pointer 0x00001000"},
    };
}

// Checks the fault code and the message separately, because a right code can still come with text
// that points to the wrong line or address. EXPECT is used throughout, so one failing case does
// not hide the ones after it.
TEST(ImageFileTest, EveryBadFileIsRefusedWithItsReason) {
    for (const BadFile& bad : BadFiles()) {
        const ImageFileContent read = ReadImageContent(bad.format, bad.content);
        EXPECT_EQ(read.problem.fault, bad.fault)
            << bad.name << ": " << ImageFaultName(read.problem.fault) << " "
            << read.problem.message;
        EXPECT_NE(read.problem.message.find(bad.message), std::string::npos)
            << bad.name << ": \"" << read.problem.message << "\" lacks \"" << bad.message << "\"";
        // A refused file must not hand back partly read bytes, which a caller could otherwise take
        // for an image.
        EXPECT_TRUE(read.bytes.empty()) << bad.name;
    }
}

// Both numbers must fit 16 bits, so 70000 and 333333 are refused rather than wrapped. An
// incomplete marker does not end the search: in "MERVIX-FW 3. MERVIX-FW 4.5" the first has no
// minor number and the second is the one found.
TEST(ImageFileTest, VersionMarkerNeedsBothNumbers) {
    const struct {
        std::string text;
        bool found;
        std::uint16_t major, minor;
    } cases[] = {
        {"xxMERVIX-FW 3.33\0", true, 3, 33},
        {"MERVIX-FW 12.0 at the end", true, 12, 0},
        {"MERVIX-FW 3. MERVIX-FW 4.5", true, 4, 5},
        {"MERVIX-FW 3", false, 0, 0},
        {"MERVIX-FW .3", false, 0, 0},
        {"MERVIX-FW 3.333333", false, 0, 0},
        {"MERVIX-FW 70000.1", false, 0, 0},
        {"MERVIX-FW3.3", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto& c : cases) {
        const auto marker = FindVersionMarker(Bytes(c.text));
        ASSERT_EQ(marker.has_value(), c.found) << c.text;
        // Without a marker there is no value to dereference below.
        if (!c.found) continue;
        EXPECT_EQ(marker->major, c.major) << c.text;
        EXPECT_EQ(marker->minor, c.minor) << c.text;
    }
}

// Applies the checks made on a developer's file to the image built into the program.
TEST(ImageFileTest, CarriedImagePassesTheChecks) {
    const std::span<const std::uint8_t> carried = EmbeddedFirmwareImageBytes();
    ASSERT_FALSE(carried.empty());
    const ImageProblem problem = CheckFlashImage(carried);
    EXPECT_TRUE(problem.Ok()) << problem.message;
    // The version is compared only when the build flag says the image was generated with the
    // numbers in MERVIX_TEST_MAJOR and MERVIX_TEST_MINOR. Otherwise the test ends here as passed,
    // not as skipped.
    if (!MERVIX_TEST_IMAGE_GENERATED) return;
    const auto marker = FindVersionMarker(carried);
    ASSERT_TRUE(marker.has_value());
    EXPECT_EQ(marker->major, MERVIX_TEST_MAJOR);
    EXPECT_EQ(marker->minor, MERVIX_TEST_MINOR);
}

// Gives the on-disk tests a suite name of their own; GoogleTest creates a new fixture, and so a
// new directory, for each of them.
class ImageFileOnDisk : public ImageFileDirectory {};

TEST_F(ImageFileOnDisk, TheNameChoosesTheFormatAndTheContentOtherwise) {
    const SplitProgram p = MakeSplitProgram();
    const auto hex = Bytes(imagefiles::WriteHex({{0x2000, p.code}, {0x2800, p.data}}));
    // The endings bin, hex and elf count in any letter case. "app" and "app.ihx" have no such
    // ending, so their format has to be recognised from the content.
    const struct {
        std::string name;
        std::vector<std::uint8_t> content;
        ImageFormat format;
    } files[] = {
        {"app.bin", p.flat, ImageFormat::Binary},
        {"APP.BIN", p.flat, ImageFormat::Binary},
        {"app.hex", hex, ImageFormat::IntelHex},
        {"app.Hex", hex, ImageFormat::IntelHex},
        {"app.elf", ElfOf(p), ImageFormat::Elf},
        {"app", ElfOf(p), ImageFormat::Elf},
        {"app.ihx", hex, ImageFormat::IntelHex},
        // Names outside ASCII, and one that is not UTF-8: the system's bytes
        // name the file as they stand.
        {"Prüfstand Ω.BIN", p.flat, ImageFormat::Binary},
        {"app-\xff.hex", hex, ImageFormat::IntelHex},
    };
    for (const auto& f : files) {
        const ImageFileContent read = ReadImageFile(Write(f.name, f.content));
        ASSERT_TRUE(read.problem.Ok()) << f.name << ": " << read.problem.message;
        // The format is checked besides the bytes, since all the files hold the same program and
        // the bytes alone would not show which reader was chosen.
        EXPECT_EQ(read.format, f.format) << f.name;
        EXPECT_EQ(read.bytes, p.flat) << f.name;
    }
}

// The last two cases hold the same raw program under different names. Under .img neither name nor
// content identifies it, so the format is unknown and not assumed to be binary. Under .hex the
// name decides, and the content then fails as HEX text.
TEST_F(ImageFileOnDisk, FilesThatCannotBeReadOrPlacedAreRefused) {
    // The Write calls run while the table is being built, so those files exist before the loop
    // reads them; missing.bin is deliberately never written.
    const struct {
        std::string path;
        ImageFault fault;
    } cases[] = {
        {(dir_ / "missing.bin").string(), ImageFault::Unreadable},
        {dir_.string(), ImageFault::Unreadable},
        {Write("app.img", Program(512)), ImageFault::UnknownFormat},
        {Write("app.hex", Program(512)), ImageFault::HexSyntax},
    };
    for (const auto& c : cases) {
        const ImageFileContent read = ReadImageFile(c.path);
        EXPECT_EQ(read.problem.fault, c.fault) << c.path << ": " << read.problem.message;
        EXPECT_FALSE(read.problem.message.empty());
    }
}

}  // namespace
